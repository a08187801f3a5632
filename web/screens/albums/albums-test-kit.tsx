// Test helpers for the album screens: album and settings records.
import type { AlbumRecord, AlbumSettings } from './album-record';

export function albumRecord(id: string, extra: Partial<AlbumRecord> = {}): AlbumRecord {
  return {
    id,
    name: `Album ${id}`,
    description: null,
    visibility: 'public',
    isFavorite: false,
    photoCount: 2,
    coverFileId: null,
    createdAt: new Date(Date.now() - 3 * 3600_000).toISOString(),
    updatedAt: new Date().toISOString(),
    ownerId: 'me',
    tags: [],
    pinRequired: false,
    isShared: false,
    ...extra,
  };
}

export function settingsRecord(extra: Partial<AlbumSettings> = {}): AlbumSettings {
  return {
    myRole: 'owner',
    uploadPolicy: 'owner',
    anyoneCanEditMeta: false,
    allowDownload: true,
    allowReshare: false,
    photoVisibility: 'all',
    allowAnonView: true,
    hideFileNames: false,
    viewPlatform: 'all',
    bulkDownloadEnabled: false,
    bulkDownloadPinRequired: false,
    joinPinRequired: false,
    joinRole: 'viewer',
    ...extra,
  };
}
