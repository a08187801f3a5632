// The albums a photo can be added to: every album of the caller's list, read
// page by page (GET "/albums"), as one resource.
import { getServiceApi, useResource, type Resource } from '../../core';

export interface AlbumChoice {
  id: string;
  name: string;
  photoCount?: number;
}

const PAGE_SIZE = 200;
/** A bound on the pages read, should a service hand out cursors without end. */
const MAX_PAGES = 100;

async function loadChoices(): Promise<AlbumChoice[]> {
  const all: AlbumChoice[] = [];
  let before: string | undefined;
  for (let pages = 0; pages < MAX_PAGES; pages += 1) {
    const answer = await getServiceApi().albums.list<{ albums?: unknown; nextCursor?: unknown }>(
      before === undefined
        ? { sort: 'name:asc', limit: PAGE_SIZE }
        : { sort: 'name:asc', limit: PAGE_SIZE, before },
    );
    if (Array.isArray(answer.albums)) all.push(...(answer.albums as AlbumChoice[]));
    if (typeof answer.nextCursor !== 'string' || answer.nextCursor === '') break;
    before = answer.nextCursor;
  }
  return all;
}

export function useAlbumChoices(): Resource<AlbumChoice[]> {
  return useResource('', loadChoices);
}
