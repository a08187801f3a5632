// The queue's figures, kept up to date change by change so that a progress
// tick costs the same for ten photos as for ten thousand.
import type { UploadItem } from './upload-types';

export interface QueueStats {
  total: number;
  done: number;
  failed: number;
  skippedDupes: number;
  pending: number;
  totalBytes: number;
  settledBytes: number;
  percent: number;
}

export interface StatsTally {
  total: number;
  done: number;
  failed: number;
  skippedDupes: number;
  pending: number;
  totalBytes: number;
  /** Settled bytes × 100, so partial progress adds up without rounding drift. */
  settledCenti: number;
  /** Of the pending, those of watched folders: whether a run has work, with no pass over the list. */
  pendingWatched: number;
}

export function emptyTally(): StatsTally {
  return {
    total: 0,
    done: 0,
    failed: 0,
    skippedDupes: 0,
    pending: 0,
    totalBytes: 0,
    settledCenti: 0,
    pendingWatched: 0,
  };
}

/** Adds the figures of `more` (items counted apart, then taken in together) to `into`. */
export function addTally(into: StatsTally, more: StatsTally): void {
  into.total += more.total;
  into.done += more.done;
  into.failed += more.failed;
  into.skippedDupes += more.skippedDupes;
  into.pending += more.pending;
  into.totalBytes += more.totalBytes;
  into.settledCenti += more.settledCenti;
  into.pendingWatched += more.pendingWatched;
}

function sizeOf(item: UploadItem): number {
  const size = item.candidate.sizeBytes;
  return Number.isFinite(size) && size > 0 ? size : 0;
}

/** Adds (sign 1) or removes (sign -1) one item's share of the figures. */
export function tallyItem(tally: StatsTally, item: UploadItem, sign: 1 | -1): void {
  const size = sizeOf(item);
  tally.total += sign;
  tally.totalBytes += sign * size;
  switch (item.state) {
    case 'done':
      tally.done += sign;
      tally.settledCenti += sign * size * 100;
      break;
    case 'skipped':
      tally.skippedDupes += sign;
      tally.settledCenti += sign * size * 100;
      break;
    case 'error':
      tally.failed += sign;
      break;
    case 'queued':
      tally.pending += sign;
      if (item.target?.ruleId !== undefined) tally.pendingWatched += sign;
      break;
    case 'uploading':
      tally.settledCenti += sign * size * item.progress;
      break;
    default:
      break;
  }
}

export function statsOf(tally: StatsTally): QueueStats {
  const settledBytes = tally.settledCenti / 100;
  const percent =
    tally.totalBytes > 0
      ? Math.min(100, Math.max(0, Math.round((settledBytes / tally.totalBytes) * 100)))
      : 0;
  return {
    total: tally.total,
    done: tally.done,
    failed: tally.failed,
    skippedDupes: tally.skippedDupes,
    pending: tally.pending,
    totalBytes: tally.totalBytes,
    settledBytes,
    percent,
  };
}
