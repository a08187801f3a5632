// Which failures pass by themselves: the service cannot be reached or answers that it is
// overloaded or broken for now, the storage PUT could not connect or stalled, or the disk is too
// full for a re-encoded copy. A run waits these out with growing pauses instead of failing files;
// every other failure (a refusal, a file that cannot be read) fails the file with its reason.
import { ApiError, ServiceUnreachableError } from '../core';

const DISK_FULL = /No space left on device|Disk quota exceeded/;
const PUT_STATUS = /^upload failed \((\d{3})\b/;
// What the PUT reports about the file itself, not about the connection.
const PUT_FILE_FAULT = /cannot read|ended after|not an absolute|invalid HTTP header/;

function isPassingStatus(status: number): boolean {
  return status >= 500 || status === 429 || status === 408;
}

export function isTransientFailure(error: unknown): boolean {
  if (error instanceof ServiceUnreachableError) return true;
  if (error instanceof ApiError) return isPassingStatus(error.status);
  if (typeof error !== 'string') return false;
  if (DISK_FULL.test(error)) return true;
  const status = PUT_STATUS.exec(error);
  if (status) return isPassingStatus(Number(status[1]));
  return error.startsWith('upload failed: ') && !PUT_FILE_FAULT.test(error);
}

export const WAITING_FOR_SERVICE = 'Waiting for the service';

/** Pauses between tries while a failure passes: 1 s, 2 s, 4 s, 8 s, then every 10 s. */
export function backoffMs(tries: number): number {
  return Math.min(10000, 1000 * 2 ** Math.max(0, tries - 1));
}
