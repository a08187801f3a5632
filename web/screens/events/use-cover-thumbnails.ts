// Thumbnail addresses of cover photos (POST "/files/thumbnail-urls"): the
// distinct, sorted, non-empty ids in one request. A failure leaves every
// cover on its painted background; nothing is reported.
import { getServiceApi, useResource } from '../../core';

const SEPARATOR = '\n';

export function coverIds(ids: readonly (string | null | undefined)[]): string[] {
  const present = ids.filter((id): id is string => typeof id === 'string' && id !== '');
  return [...new Set(present)].sort();
}

async function loadCovers(key: string): Promise<ReadonlyMap<string, string>> {
  if (key === '') return new Map();
  try {
    const answer = await getServiceApi().files.thumbnailUrls<{ id?: unknown; url?: unknown }[]>(
      key.split(SEPARATOR),
    );
    const urls = new Map<string, string>();
    for (const entry of Array.isArray(answer) ? answer : []) {
      if (typeof entry.id === 'string' && typeof entry.url === 'string' && entry.url !== '') {
        urls.set(entry.id, entry.url);
      }
    }
    return urls;
  } catch {
    return new Map();
  }
}

/** Cover id to thumbnail address; empty until the answer arrives. */
export function useCoverThumbnails(
  ids: readonly (string | null | undefined)[],
): ReadonlyMap<string, string> {
  const { state } = useResource(coverIds(ids).join(SEPARATOR), loadCovers);
  return state.status === 'ready' ? state.data : new Map<string, string>();
}
