// The albums a folder can be kept in sync with (the upload screen's own
// destinations, by its loader), as one resource for the settings dialog.
import { useResource, type Resource } from '../core';
import { loadAllAlbums, type UploadAlbum } from './use-upload-albums';

export function useUploadAlbumList(): Resource<UploadAlbum[]> {
  return useResource('', loadAllAlbums);
}
