// The window's one upload queue: the photos picked on the upload screen and
// those a watched folder hands over, the run working through them, and what
// the screen draws. It lives at module level so that leaving the screen never
// stops an upload. On the desktop its items are journaled as they change, and
// what an earlier run of the program left unfinished is offered for resuming.
import { errorText } from '../core';
import { isWindowVisible, notify } from '../core/desktop/plugins';
import { uploadEngine, type FileCandidate } from '../core/desktop/commands';
import { announceCompletion, type DesktopNotifier } from './completion-notice';
import { ItemList } from './item-list';
import { emptyTally, statsOf, tallyItem, type QueueStats, type StatsTally } from './queue-stats';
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
  /** Runs `notify` once for a burst of changes; by default once per frame. */
  schedule?: (notify: () => void) => void;
  wait?: (ms: number) => Promise<void>;
}

/** Photos of one watched folder, ready to go. */
export interface WatchedBatch {
  ruleId: number;
  albumId: string;
  tierPlan: TierPlan;
  files: readonly FileCandidate[];
}

const FINAL_OR_FAILED = new Set(['done', 'skipped', 'error']);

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

function watchedKey(ruleId: number, absPath: string): string {
  return `${String(ruleId)}:${absPath}`;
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
  /** Unfinished watched photos, so a folder handing one over twice queues it once. */
  private readonly watchedKeys = new Set<string>();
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
    this.schedule = options.schedule ?? onceNextFrame;
    this.wait = options.wait;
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
  }

  enqueue(candidates: readonly FileCandidate[], albumId: string, tierPlan: TierPlan): void {
    if (candidates.length === 0) return;
    this.append(candidates.map((candidate) => ({ candidate, target: { albumId, tierPlan } })));
    if (this.run !== null) {
      // A watched folder's run is going; these follow it.
      this.albumId = albumId;
      this.plan = tierPlan;
      this.restart = 'all';
      return;
    }
    this.start(albumId, tierPlan);
  }

  /** A watched folder's photos: queued (once each) and sent without anyone asking. */
  enqueueWatched(batch: WatchedBatch): void {
    const target: UploadTarget = {
      albumId: batch.albumId,
      tierPlan: batch.tierPlan,
      ruleId: batch.ruleId,
    };
    const fresh = batch.files.filter(
      (file) => !this.watchedKeys.has(watchedKey(batch.ruleId, file.absPath)),
    );
    if (fresh.length === 0) return;
    for (const file of fresh) this.watchedKeys.add(watchedKey(batch.ruleId, file.absPath));
    this.append(fresh.map((candidate) => ({ candidate, target })));
    this.startByItself('watched', batch.albumId, batch.tierPlan);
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
        const list = await inspect(offered.map((item) => item.candidate.absPath));
        for (const file of list.files) now.set(file.absPath, file);
      } catch {
        // Unknown now: every file is taken as it was, and the upload itself reports a problem.
        for (const item of offered) now.set(item.candidate.absPath, item.candidate);
      }
    } else {
      for (const item of offered) now.set(item.candidate.absPath, item.candidate);
    }
    const back = offered.map((item): UploadItem => {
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
    });
    this.items = this.items.concat(back);
    for (const item of back) {
      tallyItem(this.tally, item, 1);
      this.journal?.note(item);
    }
    this.changed();
    if (this.run !== null) {
      this.albumId ??= albumId;
      this.plan = tierPlan;
      this.restart = 'all';
      return;
    }
    this.start(back[0]?.target?.albumId ?? albumId, tierPlan);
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
    this.startRun(albumId, tierPlan, undefined);
  }

  stop(): void {
    this.run?.stop(CANCELLING);
  }

  retryFailed(albumId: string, tierPlan: TierPlan): void {
    // A run's own list would overwrite these changes.
    if (this.run !== null) return;
    for (let i = 0; i < this.items.length; i++) {
      const item = this.items.at(i);
      if (item?.state !== 'error') continue;
      this.replaceAt(i, item, { ...item, state: 'queued', progress: 0, message: undefined });
    }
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
    this.journal?.remove(this.items.toArray().map((item) => item.id));
    this.items = ItemList.empty();
    this.tally = emptyTally();
    this.watchedKeys.clear();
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

  private append(entries: readonly { candidate: FileCandidate; target: UploadTarget }[]): void {
    const base = this.seq;
    const added = entries.map(({ candidate, target }, i): UploadItem => ({
      id: `${String(base + i)}:${candidate.absPath}`,
      candidate,
      state: 'queued',
      progress: 0,
      target,
    }));
    this.seq += entries.length;
    this.items = this.items.concat(added);
    for (const item of added) {
      tallyItem(this.tally, item, 1);
      this.journal?.note(item);
    }
    this.changed();
  }

  private startByItself(kind: 'watched', albumId: string, tierPlan: TierPlan): void {
    if (this.accountStopped) return;
    if (this.run !== null) {
      this.restart ??= kind;
      return;
    }
    this.startRun(albumId, this.plan ?? tierPlan, isWatched);
  }

  private startRun(
    albumId: string,
    tierPlan: TierPlan,
    include: ((item: UploadItem) => boolean) | undefined,
  ): void {
    if (this.run !== null || this.tally.pending === 0) return;
    const generation = this.generation;
    const current = () => generation === this.generation;
    const items = this.items;
    let work = false;
    // Photos the user picked end with a notification; a watched folder's say it in the tray.
    let announce = false;
    for (const item of items) {
      if (item.state !== 'queued' || !(include?.(item) ?? true)) continue;
      work = true;
      if (!isWatched(item)) announce = true;
    }
    if (!work) return;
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
    this.startRun(
      this.albumId ?? '',
      plan,
      restart === 'all' && !cancelled ? undefined : isWatched,
    );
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
      this.watchedKeys.delete(watchedKey(after.target.ruleId, after.candidate.absPath));
    }
    this.changed();
  }

  private replaceAt(index: number, before: UploadItem, after: UploadItem): void {
    this.items = this.items.with(index, after);
    tallyItem(this.tally, before, -1);
    tallyItem(this.tally, after, 1);
    this.journal?.note(after);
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
