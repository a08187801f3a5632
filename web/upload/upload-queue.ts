// The window's one upload queue: the photos picked on the upload screen and
// those a watched folder hands over, the run working through them, and what
// the screen draws. It lives at module level so that leaving the screen never
// stops an upload. On the desktop its items are journaled as they change, and
// what an earlier run of the program left unfinished is offered for resuming.
// A long list (a folder of ten thousand photos) is taken in a slice per task
// and appears whole in one change, so the page's thread never stalls on it.
import { errorText } from '../core';
import { isWindowVisible, notify } from '../core/desktop/plugins';
import { uploadEngine, type FileCandidate } from '../core/desktop/commands';
import { announceCompletion, type DesktopNotifier } from './completion-notice';
import { ItemList } from './item-list';
import {
  addTally,
  emptyTally,
  statsOf,
  tallyItem,
  type QueueStats,
  type StatsTally,
} from './queue-stats';
import type { TierPlan } from './tiers';
import { journalChanged, type QueueJournal } from './upload-journal';
import { UPLOAD_FAILED, UploadRun, type ItemChange, type WaitReason } from './upload-run';
import { serviceUploadPort } from './upload-service-port';
import type {
  UploadEnginePort,
  UploadItem,
  UploadServicePort,
  UploadSummary,
  UploadTarget,
} from './upload-types';

export const CANCELLING = 'Cancelling. The photo already in flight will finish.';
export const VANISHED = 'This file is no longer there; it was not uploaded.';
export const CHANGED = 'This file changed after it was picked; it was not uploaded.';

export interface UploadQueueSnapshot {
  items: ItemList<UploadItem>;
  running: boolean;
  summary: UploadSummary | null;
  notice: string | null;
  stats: QueueStats;
  /** The album of the last run started: where "Upload the rest" sends the rest. */
  albumId: string | null;
  /** How many photos an earlier run of the program left unfinished (0: no offer). */
  resumeCount: number;
  /** A run is waiting for a failure to pass: the service, or disk space. */
  waitingFor: WaitReason | null;
}

export interface UploadQueuePorts {
  api?: UploadServicePort;
  engine?: UploadEnginePort;
  notifier?: DesktopNotifier;
}

export interface UploadQueueOptions {
  ports?: UploadQueuePorts;
  /** Runs `notify` once for a burst of changes; by default on the next frame, at most ten times a second. */
  schedule?: (notify: () => void) => void;
  wait?: (ms: number) => Promise<void>;
  /** Photos taken in per task from a long list; a list no longer goes in at once. */
  sliceSize?: number;
  /** Gives the page its thread back between two slices; by default until a task of its own. */
  nextTask?: () => Promise<void>;
}

/** Photos of one watched folder, ready to go. */
export interface WatchedBatch {
  ruleId: number;
  albumId: string;
  tierPlan: TierPlan;
  files: readonly FileCandidate[];
}

const FINAL_OR_FAILED = new Set(['done', 'skipped', 'error']);
const SLICE_SIZE = 1000;

function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** What a list of `S` becomes in the queue: the item made of the source at `index`. */
type Make<S> = (source: S, index: number) => UploadItem;

/** Makes items of `sources` from `from` to `to` onto `items`, counting and journaling them. */
function made<S>(
  items: UploadItem[],
  tally: StatsTally,
  journal: QueueJournal | null,
  sources: readonly S[],
  make: Make<S>,
  from: number,
  to: number,
): void {
  sources.slice(from, to).forEach((source, i) => {
    const item = make(source, from + i);
    tallyItem(tally, item, 1);
    journal?.note(item);
    items.push(item);
  });
}

// A run changes the queue many times a second (four photos at once, each with
// its steps and progress); every notification renders the screen. Drawing that
// at most ten times a second keeps progress moving while costing a fraction of
// a frame-rate render on the page's one thread, which the run shares with the
// native side. The first change after a quiet spell still goes out on the next
// frame, so what a click does shows at once. The page's monotonic clock: a
// wall clock set back would hold the screen still until it caught up.
const NOTIFY_SPACING_MS = 100;

export function pacedNotifier(): (notify: () => void) => void {
  let last = -Infinity;
  return (notify) => {
    const run = () => {
      last = performance.now();
      notify();
    };
    const wait = last + NOTIFY_SPACING_MS - performance.now();
    if (wait > 0) setTimeout(run, wait);
    else onceNextFrame(run);
  };
}

// requestAnimationFrame stops in a hidden window, and a run goes on there.
function onceNextFrame(callback: () => void): void {
  let called = false;
  const once = () => {
    if (called) return;
    called = true;
    callback();
  };
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(once);
  setTimeout(once, 100);
}

function isWatched(item: UploadItem): boolean {
  return item.target?.ruleId !== undefined;
}

export class UploadQueue {
  private readonly api: UploadServicePort;
  private readonly engine: UploadEnginePort;
  private readonly notifier: DesktopNotifier;
  private readonly schedule: (notify: () => void) => void;
  private readonly wait: ((ms: number) => Promise<void>) | undefined;
  private readonly sliceSize: number;
  private readonly nextTask: () => Promise<void>;
  private readonly listeners = new Set<() => void>();

  private items = ItemList.empty<UploadItem>();
  private tally: StatsTally = emptyTally();
  private running = false;
  private summary: UploadSummary | null = null;
  private notice: string | null = null;
  private albumId: string | null = null;
  /** The plan of the last run the user started: what their photos go at. */
  private plan: TierPlan | null = null;
  private run: UploadRun | null = null;
  private seq = 0;
  private generation = 0;
  private waitingFor: WaitReason | null = null;

  private journal: QueueJournal | null = null;
  private offer: UploadItem[] = [];
  /** Unfinished watched photos by rule, so a folder handing one over twice queues it once. */
  private readonly watchedPaths = new Map<number, Set<string>>();
  /** Long lists being taken in, one after the other in the order they came. */
  private intake: Promise<void> = Promise.resolve();
  private intakeCount = 0;
  /** The long list being taken in: made and journaled so far, not in the list yet. */
  private taking: UploadItem[] = [];
  /** Work arrived while a run was going: everything, or watched photos only. */
  private restart: 'all' | 'watched' | null = null;
  /** The account refused more: watched photos wait for the user to start again. */
  private accountStopped = false;

  private snapshot: UploadQueueSnapshot | null = null;
  private notifyPending = false;

  constructor(options: UploadQueueOptions = {}) {
    this.api = options.ports?.api ?? serviceUploadPort();
    this.engine = options.ports?.engine ?? uploadEngine;
    this.notifier = options.ports?.notifier ?? { isWindowVisible, notify };
    this.schedule = options.schedule ?? pacedNotifier();
    this.wait = options.wait;
    this.sliceSize = Math.max(1, options.sliceSize ?? SLICE_SIZE);
    this.nextTask = options.nextTask ?? nextTask;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  /** A new object after every change; the same object until the next one. */
  getSnapshot = (): UploadQueueSnapshot => {
    this.snapshot ??= {
      items: this.items,
      running: this.running,
      summary: this.summary,
      notice: this.notice,
      stats: statsOf(this.tally),
      albumId: this.albumId,
      resumeCount: this.offer.length,
      waitingFor: this.waitingFor,
    };
    return this.snapshot;
  };

  /**
   * From now on every change is journaled (null: no longer). Items already in
   * the queue are written at once.
   */
  attachJournal(journal: QueueJournal | null): void {
    this.journal = journal;
    if (journal === null) return;
    for (const item of this.items) journal.note(item);
    for (const item of this.taking) journal.note(item);
  }

  /**
   * Queues the photos and sends them. A long list is in the queue (and its run
   * started) only once `whenQueued` resolves; a short one at once.
   */
  enqueue(candidates: readonly FileCandidate[], albumId: string, tierPlan: TierPlan): void {
    if (candidates.length === 0) return;
    this.appendNew(candidates, { albumId, tierPlan }, () => {
      if (this.run !== null) {
        // A watched folder's run is going; these follow it.
        this.albumId = albumId;
        this.plan = tierPlan;
        this.restart = 'all';
        return;
      }
      this.start(albumId, tierPlan);
    });
  }

  /** Resolves once every list handed over so far is in the queue (or was cleared away). */
  whenQueued(): Promise<void> {
    return this.intake;
  }

  /** A watched folder's photos: queued (once each) and sent without anyone asking. */
  enqueueWatched(batch: WatchedBatch): void {
    const target: UploadTarget = {
      albumId: batch.albumId,
      tierPlan: batch.tierPlan,
      ruleId: batch.ruleId,
    };
    const seen = this.watchedPaths.get(batch.ruleId) ?? new Set<string>();
    const fresh = batch.files.filter((file) => !seen.has(file.absPath));
    if (fresh.length === 0) return;
    for (const file of fresh) seen.add(file.absPath);
    this.watchedPaths.set(batch.ruleId, seen);
    this.appendNew(fresh, target, () => {
      this.startByItself('watched', batch.albumId, batch.tierPlan);
    });
  }

  /** Offers what an earlier run of the program left unfinished; ids stay unique past them. */
  offerResume(items: readonly UploadItem[]): void {
    this.offer = [...items];
    for (const item of items) {
      const seq = Number.parseInt(item.id, 10);
      if (Number.isFinite(seq)) this.seq = Math.max(this.seq, seq + 1);
    }
    this.changed();
  }

  /**
   * Photos that failed in a run that ended, read back from the journal (a page released in the
   * tray comes back to it): the run stays finished, its failures listed with their reasons and
   * "Retry failed", not offered as left unfinished.
   */
  restoreFailed(items: readonly UploadItem[]): void {
    const known = new Set(this.items.toArray().map((item) => item.id));
    const failed = items.filter((item) => item.state === 'error' && !known.has(item.id));
    if (failed.length === 0) return;
    for (const item of failed) {
      tallyItem(this.tally, item, 1);
      const seq = Number.parseInt(item.id, 10);
      if (Number.isFinite(seq)) this.seq = Math.max(this.seq, seq + 1);
    }
    this.items = this.items.concat(failed);
    this.albumId ??= failed[0]?.target?.albumId ?? null;
    if (this.run === null) {
      this.summary ??= {
        total: failed.length,
        uploaded: 0,
        skipped: 0,
        failed: failed.length,
        stopped: false,
      };
    }
    this.changed();
  }

  /**
   * Takes the offered items back into the queue and sends them: already
   * confirmed ones are found in the album by their hash, known file ids are
   * re-signed, and files that changed or vanished since are reported instead.
   */
  async resume(albumId: string, tierPlan: TierPlan): Promise<void> {
    const offered = this.offer;
    if (offered.length === 0) return;
    this.offer = [];
    this.changed();
    const now = new Map<string, FileCandidate>();
    const inspect = this.engine.inspectFiles?.bind(this.engine);
    if (inspect !== undefined) {
      try {
        // A slice per call: the bridge turns each call into text on the page's thread.
        for (let from = 0; from < offered.length; from += this.sliceSize) {
          const paths = offered
            .slice(from, from + this.sliceSize)
            .map((item) => item.candidate.absPath);
          const list = await inspect(paths);
          for (const file of list.files) now.set(file.absPath, file);
        }
      } catch {
        // Unknown now: every file is taken as it was, and the upload itself reports a problem.
        for (const item of offered) now.set(item.candidate.absPath, item.candidate);
      }
    } else {
      for (const item of offered) now.set(item.candidate.absPath, item.candidate);
    }
    const back = (item: UploadItem): UploadItem => {
      const current = now.get(item.candidate.absPath);
      const base: UploadItem = { ...item, progress: 0, prepared: undefined };
      if (current === undefined) return { ...base, state: 'error', message: VANISHED };
      if (
        current.sizeBytes !== item.candidate.sizeBytes ||
        current.mtimeMs !== item.candidate.mtimeMs
      ) {
        return { ...base, state: 'error', message: CHANGED };
      }
      return { ...base, state: 'queued', message: undefined };
    };
    const firstAlbum = offered[0]?.target?.albumId;
    this.append(offered, back, () => {
      if (this.run !== null) {
        this.albumId ??= albumId;
        this.plan = tierPlan;
        this.restart = 'all';
        return;
      }
      this.start(firstAlbum ?? albumId, tierPlan);
    });
    await this.whenQueued();
  }

  /** Forgets the offer and its journal entries. */
  discardResume(): void {
    const ids = this.offer.map((item) => item.id);
    this.offer = [];
    this.journal?.remove(ids);
    this.changed();
  }

  start(albumId: string, tierPlan: TierPlan): void {
    if (this.run !== null) return;
    this.accountStopped = false;
    this.albumId = albumId;
    this.plan = tierPlan;
    this.startRun(albumId, tierPlan, false);
  }

  stop(): void {
    this.run?.stop(CANCELLING);
  }

  retryFailed(albumId: string, tierPlan: TierPlan): void {
    // A run's own list would overwrite these changes.
    if (this.run !== null) return;
    this.items = this.items.map((item) => {
      if (item.state !== 'error') return item;
      const after: UploadItem = { ...item, state: 'queued', progress: 0, message: undefined };
      tallyItem(this.tally, item, -1);
      tallyItem(this.tally, after, 1);
      this.journal?.note(after);
      return after;
    });
    this.changed();
    this.start(albumId, tierPlan);
  }

  dismissNotice(): void {
    this.notice = null;
    this.changed();
  }

  pushNotice(text: string): void {
    this.notice = text;
    this.changed();
  }

  clearAll(): void {
    // A run nobody can see any more must not go on sending photos.
    this.run?.stop(CANCELLING);
    this.generation += 1;
    this.journal?.remove(
      this.items
        .toArray()
        .concat(this.taking)
        .map((item) => item.id),
    );
    this.items = ItemList.empty();
    this.tally = emptyTally();
    this.watchedPaths.clear();
    this.summary = null;
    this.notice = null;
    this.albumId = null;
    this.restart = null;
    this.waitingFor = null;
    this.changed();
  }

  applyProgress(key: string, sentBytes: number, totalBytes: number): void {
    this.run?.applyProgress(key, sentBytes, totalBytes);
  }

  /** New photos, numbered from now on in the order they were handed over. */
  private appendNew(
    candidates: readonly FileCandidate[],
    target: UploadTarget,
    then: () => void,
  ): void {
    const base = this.seq;
    this.seq += candidates.length;
    this.append(
      candidates,
      (candidate, i) => ({
        id: `${String(base + i)}:${candidate.absPath}`,
        candidate,
        state: 'queued',
        progress: 0,
        target,
      }),
      then,
    );
  }

  /**
   * Puts the items made of `sources` at the end of the list, in one change,
   * then runs `then`. A short list goes in at once when nothing is waiting; a
   * long one is made a slice per task first, after what came before it. A
   * clear meanwhile drops it.
   */
  private append<S>(sources: readonly S[], make: Make<S>, then: () => void): void {
    const count = sources.length;
    if (this.intakeCount === 0 && count <= this.sliceSize) {
      const items: UploadItem[] = [];
      const tally = emptyTally();
      made(items, tally, this.journal, sources, make, 0, count);
      this.takeIn(items, tally);
      then();
      return;
    }
    const generation = this.generation;
    this.intakeCount += 1;
    this.intake = this.intake
      .then(async () => {
        const items: UploadItem[] = [];
        const tally = emptyTally();
        this.taking = items;
        try {
          for (let from = 0; from < count; from += this.sliceSize) {
            await this.nextTask();
            if (generation !== this.generation) return;
            made(items, tally, this.journal, sources, make, from, from + this.sliceSize);
          }
        } finally {
          this.taking = [];
        }
        this.takeIn(items, tally);
        then();
      })
      .catch((error: unknown) => {
        this.notice = errorText(error, UPLOAD_FAILED);
        this.changed();
      })
      .finally(() => {
        this.intakeCount -= 1;
      });
  }

  private takeIn(items: readonly UploadItem[], tally: StatsTally): void {
    this.items = this.items.concat(items);
    addTally(this.tally, tally);
    this.changed();
  }

  private startByItself(kind: 'watched', albumId: string, tierPlan: TierPlan): void {
    if (this.accountStopped) return;
    if (this.run !== null) {
      this.restart ??= kind;
      return;
    }
    this.startRun(albumId, this.plan ?? tierPlan, true);
  }

  private startRun(albumId: string, tierPlan: TierPlan, watchedOnly: boolean): void {
    const { pending, pendingWatched } = this.tally;
    if (this.run !== null || (watchedOnly ? pendingWatched : pending) === 0) return;
    const generation = this.generation;
    const current = () => generation === this.generation;
    const items = this.items;
    const include = watchedOnly ? isWatched : undefined;
    const journal = this.journal;
    // Photos the user picked end with a notification; a watched folder's say it in the tray.
    const announce = !watchedOnly && pending > pendingWatched;
    const run = new UploadRun({
      api: this.api,
      engine: this.engine,
      albumId,
      tierPlan,
      items,
      ...(include === undefined ? {} : { include }),
      onItems: (list, change) => {
        if (current()) this.takeRunItems(list, change);
      },
      onMessage: (message) => {
        if (!current()) return;
        this.notice = message;
        this.changed();
      },
      onWaiting: (reason) => {
        if (!current()) return;
        this.waitingFor = reason;
        this.changed();
      },
      ...(this.wait === undefined ? {} : { wait: this.wait }),
      ...(journal === null ? {} : { journaled: () => journal.flush() }),
    });
    this.run = run;
    this.albumId ??= albumId;
    this.running = true;
    this.summary = null;
    this.notice = null;
    this.restart = null;
    this.changed();

    run.run().then(
      (summary) => {
        if (current()) this.summary = summary;
        this.settle(run, summary);
        if (current() && announce) {
          void announceCompletion(summary, this.notifier).catch(() => undefined);
        }
      },
      (error: unknown) => {
        if (current()) this.notice = errorText(error, UPLOAD_FAILED);
        this.settle(run, null);
      },
    );
  }

  private settle(run: UploadRun, summary: UploadSummary | null): void {
    if (this.run !== run) return;
    this.run = null;
    this.running = false;
    this.waitingFor = null;
    const cancelled = summary?.stopped === true && summary.message === CANCELLING;
    if (summary?.stopped === true && !cancelled) this.accountStopped = true;
    const restart = this.restart;
    this.restart = null;
    this.changed();
    // What arrived meanwhile goes on, unless the account refused more.
    if (this.accountStopped || restart === null) return;
    const plan = this.plan ?? run.tierPlan;
    this.startRun(this.albumId ?? '', plan, restart !== 'all' || cancelled);
  }

  private takeRunItems(items: ItemList<UploadItem>, change: ItemChange): void {
    // Items added while the run works are not in its list; keep them after it.
    this.items =
      this.items.length > items.length ? items.concat(this.items.slice(items.length)) : items;
    tallyItem(this.tally, change.before, -1);
    tallyItem(this.tally, change.after, 1);
    const after = change.after;
    if (this.journal !== null && journalChanged(change.before, after)) this.journal.note(after);
    if (after.target?.ruleId !== undefined && FINAL_OR_FAILED.has(after.state)) {
      this.watchedPaths.get(after.target.ruleId)?.delete(after.candidate.absPath);
    }
    this.changed();
  }

  private changed(): void {
    this.snapshot = null;
    if (this.notifyPending) return;
    this.notifyPending = true;
    this.schedule(() => {
      this.notifyPending = false;
      for (const listener of [...this.listeners]) listener();
    });
  }
}

/** The window's queue. */
export const uploadQueue = new UploadQueue();
