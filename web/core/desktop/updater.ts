// The updater port: the shell's updater plugin behind two operations, check and
// restart, so the update controller can be driven by a fake in tests.
import { invoke, listen } from './bridge';
import { restartApp } from './commands';

export const UPDATE_CHECK_TIMEOUT_MS = 30_000;
export const UPDATE_DOWNLOAD_TIMEOUT_MS = 600_000;
/** The shell's event carrying download progress for one offered update. */
export const UPDATER_DOWNLOAD_EVENT = 'updater-download';

export type DownloadEvent =
  | { event: 'started'; contentLength: number | null }
  | { event: 'progress'; chunkLength: number }
  | { event: 'finished' };

export interface AvailableUpdate {
  version: string;
  currentVersion: string | null;
  notes: string | null;
  download(onEvent: (event: DownloadEvent) => void): Promise<void>;
  install(): Promise<void>;
}

export interface UpdaterPort {
  check(): Promise<AvailableUpdate | null>;
  restart(): Promise<void>;
}

interface CheckResult {
  rid: number;
  version: string;
  currentVersion: string | null;
  body: string | null;
}

type DownloadEventPayload = DownloadEvent & { rid: number };

export function createShellUpdaterPort(): UpdaterPort {
  return {
    async check() {
      const offered = await invoke<CheckResult | null>('plugin:updater|check', {
        timeout: UPDATE_CHECK_TIMEOUT_MS,
      });
      if (offered === null) return null;
      const { rid } = offered;
      return {
        version: offered.version,
        currentVersion: offered.currentVersion,
        notes: offered.body,
        async download(onEvent) {
          const unlisten = await listen(UPDATER_DOWNLOAD_EVENT, (payload) => {
            const { rid: from, ...event } = payload as DownloadEventPayload;
            if (from === rid) onEvent(event);
          });
          try {
            await invoke<null>('plugin:updater|download', {
              rid,
              timeout: UPDATE_DOWNLOAD_TIMEOUT_MS,
            });
          } finally {
            unlisten();
          }
        },
        async install() {
          await invoke<null>('plugin:updater|install', { rid });
        },
      };
    },
    restart: restartApp,
  };
}
