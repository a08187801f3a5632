// The albums the upload screen offers as destinations: every page of 100, up
// to 2,000 albums, loaded once per visit.
import { useEffect, useState } from 'react';
import { getServiceApi, isAuthError, useNavigation, type Page } from '../core';

export interface UploadAlbum {
  id: string;
  name: string;
  photoCount?: number;
}

const PAGE_LIMIT = 100;
const MAX_PAGES = 20;

export const ALBUMS_FAILED = 'Could not load your albums. Check your connection and reload.';

export async function loadAllAlbums(): Promise<UploadAlbum[]> {
  const albums: UploadAlbum[] = [];
  let before: string | undefined;
  for (let page = 0; page < MAX_PAGES; page++) {
    const answer = await getServiceApi().albums.list<Page & { albums?: UploadAlbum[] }>(
      before === undefined ? { limit: PAGE_LIMIT } : { limit: PAGE_LIMIT, before },
    );
    albums.push(...(answer.albums ?? []));
    if (answer.nextCursor === undefined || answer.nextCursor === null) break;
    before = answer.nextCursor;
  }
  return albums;
}

export interface UploadAlbums {
  /** Null until the first answer. */
  albums: UploadAlbum[] | null;
  addAlbum: (album: UploadAlbum) => void;
}

/** `onFailure` must keep its identity (a module-level function). */
export function useUploadAlbums(onFailure: (message: string) => void): UploadAlbums {
  const nav = useNavigation();
  const [albums, setAlbums] = useState<UploadAlbum[] | null>(null);

  useEffect(() => {
    let live = true;
    loadAllAlbums().then(
      (list) => {
        if (live) setAlbums(list);
      },
      (error: unknown) => {
        if (!live) return;
        if (isAuthError(error)) nav.replace('/login');
        else onFailure(ALBUMS_FAILED);
      },
    );
    return () => {
      live = false;
    };
  }, [nav, onFailure]);

  const addAlbum = (album: UploadAlbum) => {
    setAlbums((list) =>
      list?.some((a) => a.id === album.id) === true ? list : [...(list ?? []), album],
    );
  };
  return { albums, addAlbum };
}
