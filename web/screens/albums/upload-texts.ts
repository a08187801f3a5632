// The add-photos dialog's words: the duplicate notice, the progress line and
// the closing line, from the list of files.

/** "a, b and c" */
function joinNames(names: readonly string[]): string {
  if (names.length <= 1) return names[0] ?? '';
  return `${names.slice(0, -1).join(', ')} and ${names[names.length - 1] ?? ''}`;
}

/** The sentence after "Some photos were skipped.", or null when none were. */
export function duplicateNotice(names: readonly string[]): string | null {
  if (names.length === 0) return null;
  if (names.length === 1) return `${joinNames(names)} is already in this album, so it was skipped.`;
  if (names.length <= 3) {
    return `${joinNames(names)} are already in this album, so they were skipped.`;
  }
  return `${names.slice(0, 3).join(', ')} and ${String(names.length - 3)} more were skipped - this album already has them.`;
}

export type EntryStatus = 'queued' | 'uploading' | 'done' | 'error' | 'cancelled';

export interface ProgressFacts {
  size: number;
  status: EntryStatus;
  progress: number;
}

export interface UploadTally {
  total: number;
  done: number;
  failed: number;
  running: boolean;
  percent: number;
  totalBytes: number;
}

export function tally(entries: readonly ProgressFacts[]): UploadTally {
  let done = 0;
  let failed = 0;
  let running = false;
  let totalBytes = 0;
  let doneBytes = 0;
  let doneCount = 0;
  for (const e of entries) {
    totalBytes += e.size;
    if (e.status === 'done') {
      done += 1;
      doneBytes += e.size;
      doneCount += 1;
    } else if (e.status === 'uploading') {
      running = true;
      doneBytes += (e.size * e.progress) / 100;
      doneCount += e.progress / 100;
    } else if (e.status === 'queued') {
      running = true;
    } else if (e.status === 'error') {
      failed += 1;
    }
  }
  const share =
    totalBytes > 0 ? doneBytes / totalBytes : entries.length > 0 ? doneCount / entries.length : 0;
  return {
    total: entries.length,
    done,
    failed,
    running,
    percent: Math.round(Math.min(1, share) * 100),
    totalBytes,
  };
}

export function addedText(count: number, album: string): string {
  return `${String(count)} ${count === 1 ? 'photo' : 'photos'} added to ${album}`;
}

export function failedText(count: number): string {
  return `${String(count)} ${count === 1 ? 'upload' : 'uploads'} failed`;
}
