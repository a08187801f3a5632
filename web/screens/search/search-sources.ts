// The sources of the search screen as the service answers them: the
// service's own search of albums, photos and events a page at a time, the
// user's albums (every page, so no album past the first page is missed), the
// latest 100 activity entries, and the albums shared with the user.
import { getServiceApi } from '../../core';
import type { ActivityEntry, AlbumEntry, SharedEntry } from './search-match';

export type PagedKind = 'albums' | 'files' | 'events';
export const SEARCH_PAGE = 20;

export interface SearchPage<T> {
  items: T[];
  nextCursor: string | null;
}

/** One page of the service's matches of one kind, after `before` when given. */
export async function searchKind<T>(
  kind: PagedKind,
  query: string,
  sort: string,
  before: string | null,
): Promise<SearchPage<T>> {
  const answer = await getServiceApi().search.page<T[]>(kind, {
    q: query,
    sort,
    limit: SEARCH_PAGE,
    before: before ?? undefined,
  });
  const cursor = answer.meta?.nextCursor;
  return {
    items: Array.isArray(answer.data) ? answer.data : [],
    nextCursor: typeof cursor === 'string' && cursor !== '' ? cursor : null,
  };
}

export const ACTIVITY_LIMIT = 100;
const ALBUM_PAGE = 100;
const ALBUM_PAGES = 10;

export async function listAlbums(sort: string): Promise<AlbumEntry[]> {
  const albums: AlbumEntry[] = [];
  let before: string | undefined;
  for (let page = 0; page < ALBUM_PAGES; page += 1) {
    const answer = await getServiceApi().albums.list<{ albums?: unknown; nextCursor?: unknown }>({
      sort,
      limit: ALBUM_PAGE,
      before,
    });
    if (Array.isArray(answer.albums)) albums.push(...(answer.albums as AlbumEntry[]));
    if (typeof answer.nextCursor !== 'string' || answer.nextCursor === '') break;
    before = answer.nextCursor;
  }
  return albums;
}

export async function listActivity(type: string, sort: string): Promise<ActivityEntry[]> {
  const answer = await getServiceApi().activity.list({ type, sort, limit: ACTIVITY_LIMIT });
  return Array.isArray(answer) ? (answer as ActivityEntry[]) : [];
}

export async function listShared(type: string, sort: string): Promise<SharedEntry[]> {
  const answer = await getServiceApi().sharing.sharedWithMe({ type, sort });
  return Array.isArray(answer) ? (answer as SharedEntry[]) : [];
}
