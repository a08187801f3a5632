// The upload screen's wording rules: state labels, sizes, counts and banners.
import type { SkippedFile } from '../core/desktop/commands';
import type { UploadItem, UploadState } from './upload-types';

export const STATE_LABELS: Readonly<Record<UploadState, string>> = {
  queued: 'Queued',
  hashing: 'Reading',
  preparing: 'Preparing',
  uploading: 'Uploading',
  confirming: 'Finishing',
  done: 'Uploaded',
  skipped: 'Already here',
  error: 'Failed',
};

export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${String(Math.round(bytes))} B`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1048576).toFixed(1)} MB`;
}

export function plural(count: number, word: string): string {
  return `${String(count)} ${word}${count === 1 ? '' : 's'}`;
}

const thousands = new Intl.NumberFormat('en-US');

export function albumHint(photoCount: number | undefined): string {
  if (typeof photoCount !== 'number' || !Number.isFinite(photoCount)) return 'Album';
  if (photoCount === 1) return '1 photo';
  return `${thousands.format(photoCount)} photos`;
}

export function albumCountText(matches: number, all: number, searching: boolean): string {
  return searching ? `${String(matches)} of ${String(all)} albums` : plural(all, 'album');
}

/** The skipped-files banner: the bold total, then what it is made of. */
export function skippedBannerParts(
  skipped: readonly SkippedFile[],
  ignored: number,
): { total: string; detail: string } | null {
  const total = skipped.length + ignored;
  if (total === 0) return null;
  let detail = '';
  if (ignored > 0) detail += ` ${String(ignored)} not a photo`;
  if (skipped.length > 0)
    detail += `${ignored > 0 ? ',' : ''} ${String(skipped.length)} unsupported`;
  return { total: `${plural(total, 'file')} skipped`, detail };
}

export const PAGE_SIZE = 40;

export function pageCount(items: number): number {
  return Math.max(1, Math.ceil(items / PAGE_SIZE));
}

/** A view that showed the last page keeps showing the last page as the list grows. */
export function followPage(page: number, oldCount: number, newCount: number): number {
  if (newCount <= oldCount) return Math.min(page, pageCount(newCount) - 1);
  // A list that starts shows its first page: a run sends in list order from there.
  if (oldCount === 0) return 0;
  const wasLast = page === pageCount(oldCount) - 1;
  return wasLast ? pageCount(newCount) - 1 : page;
}

const ACCENTS = ['events', 'gallery', 'people', 'photobooks', 'storage', 'videos'] as const;

/** Each album keeps one of six colours, picked by a hash of its id. */
export function albumAccent(albumId: string): (typeof ACCENTS)[number] {
  let h = 0;
  for (let i = 0; i < albumId.length; i++) h = (Math.imul(h, 31) + albumId.charCodeAt(i)) >>> 0;
  return ACCENTS[h % 6] ?? 'events';
}

/** The albums the uploaded photos went to (a watched folder's go to its own). */
export function uploadedAlbums(
  items: Iterable<UploadItem>,
  runAlbumId: string | null,
): Set<string> {
  const albums = new Set<string>();
  for (const item of items) {
    if (item.state !== 'done') continue;
    const album = item.target?.albumId ?? runAlbumId;
    if (album !== null) albums.add(album);
  }
  return albums;
}
