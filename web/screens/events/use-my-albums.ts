// The caller's albums for the "Add albums" dialog (GET "/albums"): the first
// 100, most recently updated first.
import { getServiceApi, useResource, type Resource } from '../../core';

export interface MyAlbum {
  id: string;
  name: string;
  photoCount?: number;
}

async function loadAlbums(): Promise<MyAlbum[]> {
  const answer = await getServiceApi().albums.list<{ albums?: MyAlbum[] }>({
    limit: 100,
    sort: 'updatedAt:desc',
  });
  return Array.isArray(answer.albums) ? answer.albums : [];
}

export function useMyAlbums(): Resource<MyAlbum[]> {
  return useResource('', loadAlbums);
}
