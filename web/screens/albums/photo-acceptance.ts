// Which picked or dropped files the album takes, the message for each one it
// does not, and the one-line summary of those.
import { formatBytes } from '../../core';

/** The largest file the service takes (2 GiB). */
export const MAX_FILE_BYTES = 2_147_483_648;
const GB = 1024 ** 3;

export type RejectReason = 'not-image' | 'too-large' | 'unreadable';

export interface Rejection {
  reason: RejectReason;
  message: string;
}

export interface FileFacts {
  name: string;
  size: number;
  type: string;
}

/** Byte sizes as this dialog shows them: like everywhere else, but gigabytes with two decimals. */
export function sizeText(bytes: number): string {
  return bytes >= GB ? `${(bytes / GB).toFixed(2)} GB` : formatBytes(bytes);
}

export function rejectionOf(file: FileFacts): Rejection | null {
  const name = file.name === '' ? 'A file' : file.name;
  if (typeof file.size !== 'number' || !Number.isFinite(file.size) || file.size <= 0) {
    return { reason: 'unreadable', message: `${name} has no readable size and was skipped.` };
  }
  const type = file.type.trim();
  if (!type.startsWith('image/')) {
    const kind = type.split('/')[0] ?? '';
    return {
      reason: 'not-image',
      message:
        type === '' || kind === ''
          ? `${name} is an unrecognised type - albums take photos and images only.`
          : `${name} is a ${kind} file - albums take photos and images only.`,
    };
  }
  if (file.size > MAX_FILE_BYTES) {
    return {
      reason: 'too-large',
      message: `${name} is ${sizeText(file.size)}, over the ${sizeText(MAX_FILE_BYTES)} limit for one file.`,
    };
  }
  return null;
}

const REASON_TEXT: readonly [RejectReason, string][] = [
  ['not-image', 'not images'],
  ['too-large', 'too large'],
  ['unreadable', 'unreadable'],
];

/** "2 files skipped (1 not images, 1 too large)", or null when nothing was skipped. */
export function rejectionSummary(rejections: readonly Rejection[]): string | null {
  if (rejections.length === 0) return null;
  const parts = REASON_TEXT.flatMap(([reason, text]) => {
    const count = rejections.filter((r) => r.reason === reason).length;
    return count === 0 ? [] : [`${String(count)} ${text}`];
  });
  const n = rejections.length;
  return `${String(n)} ${n === 1 ? 'file' : 'files'} skipped (${parts.join(', ')})`;
}
