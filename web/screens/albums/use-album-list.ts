// The album list's data: all the caller's albums in the chosen order, read
// page by page from the service (search and filters then reach every one),
// the tags in use, and who the caller is.
import { getServiceApi, useProfile, useResource, type Resource } from '../../core';
import { albumsOf, type AlbumRecord, type TagCount } from './album-record';
import type { SortKey } from './album-filter';

const PAGE_SIZE = 200;
/** A bound on the pages read, should a service hand out cursors without end. */
const MAX_PAGES = 100;

async function loadAlbums(sort: string): Promise<AlbumRecord[]> {
  const all: AlbumRecord[] = [];
  let before: string | undefined;
  for (let pages = 0; pages < MAX_PAGES; pages += 1) {
    const answer = await getServiceApi().albums.list(
      before === undefined ? { sort, limit: PAGE_SIZE } : { sort, limit: PAGE_SIZE, before },
    );
    all.push(...albumsOf(answer));
    const next = (answer as { nextCursor?: unknown } | null)?.nextCursor;
    if (typeof next !== 'string' || next === '') break;
    before = next;
  }
  return all;
}

async function loadTags(): Promise<TagCount[]> {
  const answer = await getServiceApi().albums.listTags();
  return Array.isArray(answer) ? (answer as TagCount[]) : [];
}

export interface AlbumList {
  albums: Resource<AlbumRecord[]>;
  /** Empty while loading and when the tags could not be read. */
  tags: TagCount[];
  /** Null until the profile is read (or when it could not be). */
  myId: string | null;
  reloadTags: () => void;
}

export function useAlbumList(sort: SortKey): AlbumList {
  const albums = useResource(sort, loadAlbums);
  const tags = useResource('', loadTags);
  const profile = useProfile();
  return {
    albums,
    tags: tags.state.status === 'ready' ? tags.state.data : [],
    myId: profile.state.status === 'ready' ? profile.state.data.id : null,
    reloadTags: tags.reload,
  };
}
