// The window's one upload queue: the photos picked on the upload screen, the
// run working through them, and what the screen draws. It lives at module
// level so that leaving the screen never stops an upload.
import { errorText } from '../core';
import { isWindowVisible, notify } from '../core/desktop/plugins';
import { uploadEngine, type FileCandidate } from '../core/desktop/commands';
import { announceCompletion, type DesktopNotifier } from './completion-notice';
import { ItemList } from './item-list';
import { emptyTally, statsOf, tallyItem, type QueueStats, type StatsTally } from './queue-stats';
import type { TierPlan } from './tiers';
import { UPLOAD_FAILED, UploadRun, type ItemChange } from './upload-run';
import { serviceUploadPort } from './upload-service-port';
import type {
  UploadEnginePort,
  UploadItem,
  UploadServicePort,
  UploadSummary,
} from './upload-types';

export const CANCELLING = 'Cancelling. The photo already in flight will finish.';

export interface UploadQueueSnapshot {
  items: ItemList<UploadItem>;
  running: boolean;
  summary: UploadSummary | null;
  notice: string | null;
  stats: QueueStats;
  /** The album of the last run started: where "Upload the rest" sends the rest. */
  albumId: string | null;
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
  private run: UploadRun | null = null;
  private seq = 0;
  private generation = 0;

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
    };
    return this.snapshot;
  };

  enqueue(candidates: readonly FileCandidate[], albumId: string, tierPlan: TierPlan): void {
    if (candidates.length === 0) return;
    const base = this.seq;
    const added = candidates.map((candidate, i): UploadItem => ({
      id: `${String(base + i)}:${candidate.absPath}`,
      candidate,
      state: 'queued',
      progress: 0,
    }));
    this.seq += candidates.length;
    this.items = this.items.concat(added);
    for (const item of added) tallyItem(this.tally, item, 1);
    this.changed();
    this.start(albumId, tierPlan);
  }

  start(albumId: string, tierPlan: TierPlan): void {
    if (this.run !== null || this.tally.pending === 0) return;
    const generation = this.generation;
    const current = () => generation === this.generation;
    const run = new UploadRun({
      api: this.api,
      engine: this.engine,
      albumId,
      tierPlan,
      items: this.items,
      onItems: (items, change) => {
        if (current()) this.takeRunItems(items, change);
      },
      onMessage: (message) => {
        if (!current()) return;
        this.notice = message;
        this.changed();
      },
      ...(this.wait === undefined ? {} : { wait: this.wait }),
    });
    this.run = run;
    this.albumId = albumId;
    this.running = true;
    this.summary = null;
    this.notice = null;
    this.changed();

    run.run().then(
      (summary) => {
        if (current()) this.summary = summary;
        this.settle(run);
        if (current()) void announceCompletion(summary, this.notifier).catch(() => undefined);
      },
      (error: unknown) => {
        if (current()) this.notice = errorText(error, UPLOAD_FAILED);
        this.settle(run);
      },
    );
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
    this.items = ItemList.empty();
    this.tally = emptyTally();
    this.summary = null;
    this.notice = null;
    this.albumId = null;
    this.changed();
  }

  applyProgress(key: string, sentBytes: number, totalBytes: number): void {
    this.run?.applyProgress(key, sentBytes, totalBytes);
  }

  private settle(run: UploadRun): void {
    if (this.run !== run) return;
    this.run = null;
    this.running = false;
    this.changed();
  }

  private takeRunItems(items: ItemList<UploadItem>, change: ItemChange): void {
    // Items added while the run works are not in its list; keep them after it.
    this.items =
      this.items.length > items.length ? items.concat(this.items.slice(items.length)) : items;
    tallyItem(this.tally, change.before, -1);
    tallyItem(this.tally, change.after, 1);
    this.changed();
  }

  private replaceAt(index: number, before: UploadItem, after: UploadItem): void {
    this.items = this.items.with(index, after);
    tallyItem(this.tally, before, -1);
    tallyItem(this.tally, after, 1);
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
