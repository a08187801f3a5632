// Thumbnail URLs for a list of files: at most 200 ids per request, one
// request after the other, each answer handed over as it arrives. A failed
// batch is skipped without a word; its tiles keep their "…".
import { albumPinHeaders, getServiceApi } from '../../core';

export const THUMBNAIL_BATCH = 200;

interface ThumbnailAnswer {
  id: string;
  url: string | null;
}

export async function fetchThumbnailUrls(
  ids: readonly string[],
  onBatch: (urls: Map<string, string | null>) => void,
  pin?: string | null,
): Promise<void> {
  for (let start = 0; start < ids.length; start += THUMBNAIL_BATCH) {
    const batch = ids.slice(start, start + THUMBNAIL_BATCH);
    try {
      const answer = await getServiceApi().files.thumbnailUrls<ThumbnailAnswer[]>(
        batch,
        albumPinHeaders(pin),
      );
      const urls = new Map<string, string | null>();
      for (const entry of Array.isArray(answer) ? answer : []) {
        if (typeof entry.id === 'string') {
          urls.set(entry.id, typeof entry.url === 'string' && entry.url !== '' ? entry.url : null);
        }
      }
      onBatch(urls);
    } catch {
      // The tiles of this batch stay without an image.
    }
  }
}
