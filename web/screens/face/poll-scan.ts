// Following one scan session until it ends: a read at once, then one every
// interval, an optional time limit counted from the first read, and a stop
// signal for a screen that is left. A failed read rejects; nothing is retried.
import type { ScanSession } from './scan-session';
import { isFinished } from './scan-session';

export const POLL_INTERVAL_MS = 1500;

export type PollOutcome =
  { kind: 'finished'; session: ScanSession } | { kind: 'timeout' } | { kind: 'stopped' };

export interface PollOptions {
  read: (id: string) => Promise<ScanSession>;
  /** No limit when absent. */
  limitMs?: number;
  /** Every answer, the last one included. */
  onSession?: (session: ScanSession) => void;
  signal?: AbortSignal;
  intervalMs?: number;
  now?: () => number;
  sleep?: (ms: number, signal?: AbortSignal) => Promise<void>;
}

function sleepFor(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(done, ms);
    function done() {
      clearTimeout(timer);
      signal?.removeEventListener('abort', done);
      resolve();
    }
    signal?.addEventListener('abort', done);
  });
}

export async function pollScan(id: string, options: PollOptions): Promise<PollOutcome> {
  const { read, limitMs, onSession, signal } = options;
  const interval = options.intervalMs ?? POLL_INTERVAL_MS;
  const now = options.now ?? Date.now;
  const sleep = options.sleep ?? sleepFor;
  const stopped = () => signal?.aborted === true;
  const started = now();
  for (;;) {
    if (stopped()) return { kind: 'stopped' };
    const session = await read(id);
    if (stopped()) return { kind: 'stopped' };
    onSession?.(session);
    if (isFinished(session)) return { kind: 'finished', session };
    if (limitMs !== undefined && now() - started > limitMs) return { kind: 'timeout' };
    await sleep(interval, signal);
  }
}
