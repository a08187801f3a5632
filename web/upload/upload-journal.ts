// The upload queue's journal on the desktop: every change of an item's state,
// file id, message or hash is kept in the program's data folder, so a crash, a
// reboot or a quit in the middle of an upload loses nothing. Changes are
// gathered and written together a moment later (never one write per progress
// tick), in portions that each go in a task of their own: the bridge turns a
// write into text on the page's thread, and ten thousand rows at once held it
// for a fifth of a second. A write that fails is tried again with the next one.
// A run sends nothing before its photos are written (`flush`): a crash a moment
// after the pick must still find them all.
import type { JournalItem } from '../core/desktop/sync-commands';
import type { UploadItem } from './upload-types';

/** The native side of the journal. */
export interface JournalPort {
  save(items: readonly JournalItem[], removed: readonly string[]): Promise<unknown>;
  load(): Promise<JournalItem[]>;
  discard(ids: readonly string[]): Promise<unknown>;
}

/** What the queue tells the journal. */
export interface QueueJournal {
  note(item: UploadItem): void;
  remove(ids: readonly string[]): void;
  /** Items left unfinished by an earlier run of the program. */
  load(): Promise<UploadItem[]>;
  /** Writes what it was told so far; resolves once that is written (or the write failed). */
  flush(): Promise<void>;
}

export const JOURNAL_DELAY_MS = 300;
const RETRY_DELAY_MS = 2000;
/** Rows, and forgotten ids, in one native write. */
const ROWS_PER_WRITE = 100;
const REMOVALS_PER_WRITE = 2000;

/** Whether a change is worth keeping: progress alone is not. */
export function journalChanged(before: UploadItem, after: UploadItem): boolean {
  return (
    before.state !== after.state ||
    before.fileId !== after.fileId ||
    before.message !== after.message ||
    before.sha256 !== after.sha256
  );
}

export function toJournalItem(item: UploadItem): JournalItem {
  return {
    id: item.id,
    albumId: item.target?.albumId ?? '',
    state: item.state,
    fileId: item.fileId ?? null,
    message: item.message ?? null,
    sha256: item.sha256 ?? null,
    candidate: item.candidate,
    tierPlan: item.target?.tierPlan ?? null,
    ruleId: item.target?.ruleId ?? null,
  };
}

const STATES = new Set([
  'queued',
  'hashing',
  'preparing',
  'uploading',
  'confirming',
  'done',
  'skipped',
  'error',
]);

/** A journal entry back as a queue item; null for one too damaged to resume. */
export function fromJournalItem(entry: JournalItem): UploadItem | null {
  const candidate = entry.candidate as Partial<UploadItem['candidate']> | null;
  if (
    typeof entry.id !== 'string' ||
    !STATES.has(entry.state) ||
    candidate === null ||
    typeof candidate !== 'object' ||
    typeof candidate.absPath !== 'string'
  ) {
    return null;
  }
  const item: UploadItem = {
    id: entry.id,
    candidate: {
      absPath: candidate.absPath,
      name: typeof candidate.name === 'string' ? candidate.name : candidate.absPath,
      relPath: typeof candidate.relPath === 'string' ? candidate.relPath : candidate.absPath,
      sizeBytes: typeof candidate.sizeBytes === 'number' ? candidate.sizeBytes : 0,
      mtimeMs: typeof candidate.mtimeMs === 'number' ? candidate.mtimeMs : 0,
      mimeType: typeof candidate.mimeType === 'string' ? candidate.mimeType : '',
      needsConversion: candidate.needsConversion === true,
    },
    state: entry.state as UploadItem['state'],
    progress: 0,
    target: { albumId: entry.albumId },
  };
  if (entry.fileId !== null) item.fileId = entry.fileId;
  if (entry.message !== null) item.message = entry.message;
  if (entry.sha256 !== null) item.sha256 = entry.sha256;
  return item;
}

export class JournalWriter implements QueueJournal {
  private readonly port: JournalPort;
  private readonly later: (run: () => void, ms: number) => void;
  private dirty = new Map<string, UploadItem>();
  private removed = new Set<string>();
  private scheduled = false;
  private writing: Promise<void> = Promise.resolve();

  constructor(port: JournalPort, later?: (run: () => void, ms: number) => void) {
    this.port = port;
    this.later =
      later ??
      ((run, ms) => {
        setTimeout(run, ms);
      });
  }

  note(item: UploadItem): void {
    this.dirty.set(item.id, item);
    this.removed.delete(item.id);
    this.schedule(JOURNAL_DELAY_MS);
  }

  remove(ids: readonly string[]): void {
    for (const id of ids) {
      this.dirty.delete(id);
      this.removed.add(id);
    }
    this.schedule(JOURNAL_DELAY_MS);
  }

  async load(): Promise<UploadItem[]> {
    const entries = await this.port.load();
    return entries.map(fromJournalItem).filter((item): item is UploadItem => item !== null);
  }

  /** Writes what is pending now; resolves once it is written (or has failed). */
  flush(): Promise<void> {
    this.writing = this.writing.then(() => this.writeAll());
    return this.writing;
  }

  private schedule(ms: number): void {
    if (this.scheduled) return;
    this.scheduled = true;
    this.later(() => {
      this.scheduled = false;
      void this.flush();
    }, ms);
  }

  private pending(): boolean {
    return this.dirty.size > 0 || this.removed.size > 0;
  }

  /** What is pending now goes out portion by portion; what comes meanwhile waits for its own gathering. */
  private async writeAll(): Promise<void> {
    let left = this.dirty.size + this.removed.size;
    while (left > 0 && this.pending()) {
      const written = await this.writeOnce();
      if (written === null) return;
      left -= written;
      if (left > 0 && this.pending()) {
        await new Promise<void>((resolve) => {
          this.later(resolve, 0);
        });
      }
    }
  }

  /** Writes the oldest portion of what is pending: how many entries, or null when that failed. */
  private async writeOnce(): Promise<number | null> {
    const items = takeFirst(this.dirty.values(), ROWS_PER_WRITE);
    const removed = takeFirst(this.removed.values(), REMOVALS_PER_WRITE);
    for (const item of items) this.dirty.delete(item.id);
    for (const id of removed) this.removed.delete(id);
    try {
      await this.port.save(items.map(toJournalItem), removed);
      return items.length + removed.length;
    } catch (error) {
      // Kept for the next write, unless something newer about the same item came meanwhile.
      for (const item of items) if (!this.dirty.has(item.id)) this.dirty.set(item.id, item);
      for (const id of removed) if (!this.dirty.has(id)) this.removed.add(id);
      console.warn(`[upload] the upload journal could not be written: ${String(error)}`);
      this.schedule(RETRY_DELAY_MS);
      return null;
    }
  }
}

function takeFirst<T>(values: Iterator<T>, count: number): T[] {
  const out: T[] = [];
  for (let next = values.next(); !next.done && out.length < count; next = values.next()) {
    out.push(next.value);
  }
  return out;
}
