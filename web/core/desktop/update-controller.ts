// The update controller: periodic and manual checks, download progress, and the
// guarded install-and-restart, as one observable state record for the card.
import { errorText } from '../api/error-text';
import type { AvailableUpdate, UpdaterPort } from './updater';

export const UPDATE_CHECK_INTERVAL_MS = 86_400_000;

export type UpdateStatus = 'idle' | 'checking' | 'downloading' | 'ready' | 'restarting' | 'error';

export interface UpdateState {
  status: UpdateStatus;
  version: string | null;
  currentVersion: string | null;
  notes: string | null;
  downloadedBytes: number;
  contentLength: number | null;
  error: string | null;
  errorVisible: boolean;
  dismissed: boolean;
  blocked: boolean;
}

export const INITIAL_UPDATE_STATE: UpdateState = {
  status: 'idle',
  version: null,
  currentVersion: null,
  notes: null,
  downloadedBytes: 0,
  contentLength: null,
  error: null,
  errorVisible: false,
  dismissed: false,
  blocked: false,
};

export type InstallResult = { ok: true } | { ok: false; reason: 'not-ready' | 'busy' | 'failed' };

/** Download progress in whole percent, or null while the size is unknown. */
export function updatePercentage(state: UpdateState): number | null {
  if (state.contentLength === null || state.contentLength <= 0) return null;
  return Math.min(100, Math.round((state.downloadedBytes / state.contentLength) * 100));
}

// Work already under way (or done) must not be thrown away by a new check.
const CHECK_IGNORED_IN: ReadonlySet<UpdateStatus> = new Set(['downloading', 'ready', 'restarting']);

export class UpdateController {
  private state: UpdateState = INITIAL_UPDATE_STATE;
  private update: AvailableUpdate | null = null;
  private timer: ReturnType<typeof setInterval> | undefined;
  private busy = false;
  private readonly listeners = new Set<() => void>();
  private readonly port: UpdaterPort;

  constructor(port: UpdaterPort) {
    this.port = port;
  }

  readonly getSnapshot = (): UpdateState => this.state;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  start(): void {
    if (this.timer !== undefined) return;
    void this.runCheck('auto');
    this.timer = setInterval(() => {
      void this.runCheck('auto');
    }, UPDATE_CHECK_INTERVAL_MS);
  }

  stop(): void {
    clearInterval(this.timer);
    this.timer = undefined;
  }

  checkNow(): Promise<void> {
    return this.runCheck('manual');
  }

  dismiss(): void {
    this.set({ dismissed: true });
  }

  setBusy(busy: boolean): void {
    this.busy = busy;
    if (!busy && this.state.blocked) this.set({ blocked: false });
  }

  async installAndRestart(): Promise<InstallResult> {
    const update = this.update;
    if (this.state.status !== 'ready' || update === null) return { ok: false, reason: 'not-ready' };
    if (this.busy) {
      this.set({ blocked: true });
      return { ok: false, reason: 'busy' };
    }
    this.set({ status: 'restarting', error: null, errorVisible: false, blocked: false });
    try {
      await update.install();
      await this.port.restart();
      return { ok: true };
    } catch (error) {
      this.set({ status: 'error', error: errorText(error, 'unknown error'), errorVisible: true });
      return { ok: false, reason: 'failed' };
    }
  }

  async runCheck(kind: 'auto' | 'manual'): Promise<void> {
    if (CHECK_IGNORED_IN.has(this.state.status)) return;
    this.set({ status: 'checking', error: null, errorVisible: false });
    let found = false;
    try {
      const update = await this.port.check();
      if (update === null) {
        this.update = null;
        this.replace(INITIAL_UPDATE_STATE);
        return;
      }
      found = true;
      this.update = update;
      this.set({
        status: 'downloading',
        version: update.version,
        currentVersion: update.currentVersion,
        notes: update.notes,
        downloadedBytes: 0,
        contentLength: null,
        error: null,
        errorVisible: false,
        dismissed: false,
        blocked: false,
      });
      await update.download((event) => {
        switch (event.event) {
          case 'started':
            this.set({ contentLength: event.contentLength ?? null });
            break;
          case 'progress':
            this.set({ downloadedBytes: this.state.downloadedBytes + event.chunkLength });
            break;
          case 'finished':
            console.info('[updater] download finished');
            break;
        }
      });
      this.set({ status: 'ready' });
    } catch (error) {
      const text = errorText(error, 'unknown error');
      const visible = found || kind === 'manual';
      if (!visible) console.warn(`[updater] update check failed (not shown): ${text}`);
      this.set({ status: 'error', error: text, errorVisible: visible });
    }
  }

  private set(patch: Partial<UpdateState>): void {
    this.replace({ ...this.state, ...patch });
  }

  private replace(next: UpdateState): void {
    this.state = next;
    for (const listener of this.listeners) listener();
  }
}
