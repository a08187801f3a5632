// The album list's data: the caller's albums in the chosen order (first 100;
// the list is not paged further), the tags in use, and who the caller is.
import { getServiceApi, useProfile, useResource, type Resource } from '../../core';
import { albumsOf, type AlbumRecord, type TagCount } from './album-record';
import type { SortKey } from './album-filter';

async function loadAlbums(sort: string): Promise<AlbumRecord[]> {
  return albumsOf(await getServiceApi().albums.list({ sort, limit: 100 }));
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
