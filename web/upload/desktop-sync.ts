// The background sync of a signed-in desktop window: it holds the native
// lease (only one window runs the sync), journals the upload queue, offers what
// an earlier run of the program left unfinished, takes the photos watched
// folders hand over and queues them at their rule's size, feeds upload progress
// to the queue while no screen is open, and keeps the tray's status line and
// resume offer up to date. It runs while the window is hidden.
//
// It asks the native side for watched photos on every "watch-ready" event, and
// also every few seconds as a heartbeat that keeps its lease. While the window
// is hidden and the queue has nothing to do, the page goes quiet: it asks as
// "quiet", which holds the lease far longer, and then only now and then, so a
// page waiting in the tray costs next to nothing. The events still wake it.
import { listenUploadProgress, type UploadProgress } from '../core/desktop/commands';
import {
  journalDiscard,
  journalLoad,
  journalSave,
  listenTrayAction,
  listenWatchReady,
  traySetStatus,
  watchRelease,
  watchTake,
  type WatchTaken,
} from '../core/desktop/sync-commands';
import { isTierCode, readStoredTier, tierPlanFor, type TierPlan, type UploadLimits } from './tiers';
import { JournalWriter, type JournalPort } from './upload-journal';
import { uploadQueue, type UploadQueue, type UploadQueueSnapshot } from './upload-queue';
import { plural } from './upload-texts';

export const HEARTBEAT_MS = 10000;
/** Well inside the native side's quiet expiry (10 minutes). */
export const QUIET_HEARTBEAT_MS = 300000;
const TRAY_THROTTLE_MS = 500;

type Unlisten = () => void;

/** The native side, replaceable in tests. */
export interface SyncAgentPorts {
  take(account: string, page: string, quiet: boolean): Promise<WatchTaken>;
  release(page: string): Promise<unknown>;
  journal(account: string): JournalPort;
  setTray(status: string, resumeCount: number, busy: boolean): Promise<unknown>;
  listenReady(handler: () => void): Promise<Unlisten>;
  listenTray(handler: (action: string) => void): Promise<Unlisten>;
  listenProgress(handler: (progress: UploadProgress) => void): Promise<Unlisten>;
  /** Whether the window is hidden, and a way to hear when that changes. */
  hidden(): boolean;
  listenHidden(handler: () => void): Unlisten;
}

export const NATIVE_SYNC_PORTS: SyncAgentPorts = {
  take: watchTake,
  release: watchRelease,
  journal: (account) => ({
    save: (items, removed) => journalSave(account, items, removed),
    load: () => journalLoad(account),
    discard: (ids) => journalDiscard(account, ids),
  }),
  setTray: traySetStatus,
  listenReady: listenWatchReady,
  listenTray: listenTrayAction,
  listenProgress: listenUploadProgress,
  hidden: () => document.visibilityState === 'hidden',
  listenHidden: (handler) => {
    document.addEventListener('visibilitychange', handler);
    return () => {
      document.removeEventListener('visibilitychange', handler);
    };
  },
};

/** The queue holds work the page must stay alive for: a run, or photos waiting to go. */
export function queueBusy(snapshot: UploadQueueSnapshot): boolean {
  return snapshot.running || snapshot.waitingFor !== null || snapshot.stats.pending > 0;
}

/** The tray's line for what the queue is doing; "" when there is nothing to say. */
export function trayStatusText(snapshot: UploadQueueSnapshot): string {
  const { stats, summary } = snapshot;
  if (snapshot.waitingFor === 'service') return 'Waiting for the service';
  if (snapshot.waitingFor === 'disk') return 'Waiting for free disk space';
  if (snapshot.running) return `Uploading ${String(stats.done)} of ${String(stats.total)}`;
  if (snapshot.resumeCount > 0) {
    return `${plural(snapshot.resumeCount, 'photo')} ${snapshot.resumeCount === 1 ? 'was' : 'were'} not uploaded`;
  }
  if (summary === null) return '';
  const parts: string[] = [];
  if (summary.uploaded > 0) parts.push(`${String(summary.uploaded)} uploaded`);
  if (summary.skipped > 0) parts.push(`${String(summary.skipped)} already there`);
  if (summary.failed > 0) parts.push(`${String(summary.failed)} failed`);
  if (summary.stopped) parts.push('stopped');
  return parts.length === 0 ? '' : `Last upload: ${parts.join(' · ')}`;
}

function pageId(): string {
  return `${String(Date.now())}-${Math.random().toString(36).slice(2)}`;
}

export interface ActivateOptions {
  /** The user asked (in the tray) to resume: show them the upload screen. */
  onResumeAsked?: () => void;
}

export class DesktopSyncAgent {
  private readonly queue: UploadQueue;
  private readonly ports: SyncAgentPorts;
  private limits: UploadLimits | null = null;

  constructor(queue: UploadQueue, ports: SyncAgentPorts = NATIVE_SYNC_PORTS) {
    this.queue = queue;
    this.ports = ports;
  }

  setLimits(limits: UploadLimits | null): void {
    this.limits = limits;
  }

  /** The plan the user's own photos go at now. */
  currentPlan(): TierPlan {
    return tierPlanFor(readStoredTier(), this.limits);
  }

  /** Starts the sync for `account`; the returned function ends it. */
  activate(account: string, options: ActivateOptions = {}): () => void {
    const { queue, ports } = this;
    const page = pageId();
    let live = true;
    let owner = false;
    let quiet = false;
    let pulling: Promise<void> | null = null;
    let pullAgain = false;
    const unlisten: Unlisten[] = [];
    const keep = (pending: Promise<Unlisten>) => {
      void pending.then(
        (stop) => {
          if (live) unlisten.push(stop);
          else stop();
        },
        () => undefined,
      );
    };

    const onTrayAction = (action: string) => {
      if (action === 'resume') {
        options.onResumeAsked?.();
        void queue.resume(queue.getSnapshot().albumId ?? '', this.currentPlan());
      } else if (action === 'discard') {
        queue.discardResume();
      }
    };

    // `action`: chosen in the tray before this page ran; it applies once the offer is read.
    const becomeOwner = (action: string | undefined) => {
      owner = true;
      const writer = new JournalWriter(ports.journal(account));
      queue.attachJournal(writer);
      void writer.load().then(
        (items) => {
          if (!live) return;
          // Failed photos belong to a run that ended; only what was under way when the program
          // stopped is offered.
          queue.restoreFailed(items);
          const unfinished = items.filter((item) => item.state !== 'error');
          if (unfinished.length > 0) queue.offerResume(unfinished);
          if (action !== undefined) onTrayAction(action);
        },
        (error: unknown) => {
          console.warn(`[upload] unfinished uploads could not be read: ${String(error)}`);
        },
      );
      keep(ports.listenTray(onTrayAction));
      keep(
        ports.listenProgress(({ key, sentBytes, totalBytes }) => {
          queue.applyProgress(key, sentBytes, totalBytes);
        }),
      );
      followTray();
      unlisten.push(queue.subscribe(settle), ports.listenHidden(settle));
      settle();
    };

    const pullOnce = async () => {
      const answer = await ports.take(account, page, quiet);
      if (!live) return;
      if (answer.owner && !owner) becomeOwner(answer.trayAction);
      else if (answer.trayAction !== undefined) onTrayAction(answer.trayAction);
      for (const batch of answer.batches) {
        queue.enqueueWatched({
          ruleId: batch.ruleId,
          albumId: batch.albumId,
          tierPlan: tierPlanFor(isTierCode(batch.tier) ? batch.tier : undefined, this.limits),
          files: batch.files,
        });
      }
    };

    // One take at a time; a nudge during one asks for one more after it.
    const pull = () => {
      if (pulling !== null) {
        pullAgain = true;
        return;
      }
      pulling = pullOnce()
        .catch((error: unknown) => {
          console.warn(`[upload] watched folders could not be read: ${String(error)}`);
        })
        .finally(() => {
          pulling = null;
          if (live && pullAgain) {
            pullAgain = false;
            pull();
          }
        });
    };

    let trayShown = '';
    let trayShownAt = 0;
    let trayTimer: ReturnType<typeof setTimeout> | null = null;
    const showTray = () => {
      trayTimer = null;
      if (!live) return;
      const snapshot = queue.getSnapshot();
      const text = trayStatusText(snapshot);
      const busy = queueBusy(snapshot);
      const key = `${text}\n${String(snapshot.resumeCount)}\n${String(busy)}`;
      if (key === trayShown) return;
      trayShown = key;
      trayShownAt = Date.now();
      void ports.setTray(text, snapshot.resumeCount, busy).catch(() => undefined);
    };
    // At most one update per interval, the first of a quiet spell at once.
    const followTray = () => {
      const stop = queue.subscribe(() => {
        trayTimer ??= setTimeout(
          showTray,
          Math.max(0, trayShownAt + TRAY_THROTTLE_MS - Date.now()),
        );
      });
      unlisten.push(stop);
      showTray();
    };

    let heartbeat = setInterval(pull, HEARTBEAT_MS);
    // Quiet while hidden with nothing to do; a take says so at once, so the lease follows.
    function settle() {
      const goQuiet = live && ports.hidden() && !queueBusy(queue.getSnapshot());
      if (goQuiet === quiet) return;
      quiet = goQuiet;
      clearInterval(heartbeat);
      heartbeat = setInterval(pull, quiet ? QUIET_HEARTBEAT_MS : HEARTBEAT_MS);
      pull();
    }

    keep(ports.listenReady(pull));
    pull();

    // Only this page's own lease is given up.
    const releaseLease = () => {
      void ports.release(page).catch(() => undefined);
    };
    // A reload replaces the document without running the cleanup below, and a lease left behind
    // keeps the next page from the sync and the resume offer until it expires (ten minutes when
    // quiet).
    window.addEventListener('pagehide', releaseLease);

    return () => {
      live = false;
      window.removeEventListener('pagehide', releaseLease);
      clearInterval(heartbeat);
      if (trayTimer !== null) clearTimeout(trayTimer);
      for (const stop of unlisten.splice(0)) stop();
      if (owner) {
        queue.attachJournal(null);
        void ports.setTray('', 0, false).catch(() => undefined);
      }
      releaseLease();
    };
  }
}

/** The window's background sync, over the window's queue. */
export const desktopSync = new DesktopSyncAgent(uploadQueue);
