// Files out of a drop or a folder picker, each with its path relative to what
// was dropped or picked: the folder names from the dropped one down, then the
// file name, joined by "/". Dropped folders are walked to the bottom.

export interface PickedFile {
  file: File;
  relativePath: string;
}

function fileOf(entry: FileSystemFileEntry): Promise<File | null> {
  return new Promise((resolve) => {
    entry.file(resolve, () => {
      resolve(null);
    });
  });
}

/** Every entry of a folder: the reader hands them out in batches until an empty one. */
async function childrenOf(folder: FileSystemDirectoryEntry): Promise<FileSystemEntry[]> {
  const reader = folder.createReader();
  const all: FileSystemEntry[] = [];
  for (;;) {
    const batch = await new Promise<FileSystemEntry[]>((resolve) => {
      reader.readEntries(resolve, () => {
        resolve([]);
      });
    });
    if (batch.length === 0) return all;
    all.push(...batch);
  }
}

async function walk(entry: FileSystemEntry, prefix: string, out: PickedFile[]): Promise<void> {
  const path = prefix === '' ? entry.name : `${prefix}/${entry.name}`;
  if (entry.isFile) {
    const file = await fileOf(entry as FileSystemFileEntry);
    if (file !== null) out.push({ file, relativePath: path });
    return;
  }
  if (entry.isDirectory) {
    for (const child of await childrenOf(entry as FileSystemDirectoryEntry)) {
      await walk(child, path, out);
    }
  }
}

/** The files of a drop, folders walked; plain files when the page offers no entries. */
export async function filesFromDrop(data: DataTransfer): Promise<PickedFile[]> {
  // Entries must be taken while the drop event is being handled.
  const entries: (FileSystemEntry | null)[] = Array.from(data.items, (item) =>
    item.kind === 'file' && typeof item.webkitGetAsEntry === 'function'
      ? item.webkitGetAsEntry()
      : null,
  );
  if (entries.length === 0 || entries.some((e) => e === null)) {
    return Array.from(data.files, (file) => ({ file, relativePath: file.name }));
  }
  const out: PickedFile[] = [];
  for (const entry of entries) if (entry !== null) await walk(entry, '', out);
  return out;
}

/** The files of a file input; a folder picker gives each its path under the picked folder. */
export function filesFromInput(list: FileList | null): PickedFile[] {
  return Array.from(list ?? [], (file) => ({
    file,
    relativePath: file.webkitRelativePath === '' ? file.name : file.webkitRelativePath,
  }));
}
