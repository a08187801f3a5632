// What the caller may do in an album, from the settings record the service
// sends them. Until the settings arrive, nothing is allowed.
import type { AlbumSettings } from './album-record';

export interface AlbumPermissions {
  isOwner: boolean;
  isMember: boolean;
  canUpload: boolean;
  canReshare: boolean;
  canEditMeta: boolean;
  /** Settings, members, PIN, deleting the album, removing photos. */
  canManage: boolean;
  canDownload: boolean;
}

export const NO_PERMISSIONS: AlbumPermissions = {
  isOwner: false,
  isMember: false,
  canUpload: false,
  canReshare: false,
  canEditMeta: false,
  canManage: false,
  canDownload: false,
};

export function permissionsFrom(settings: AlbumSettings | null): AlbumPermissions {
  if (settings === null) return NO_PERMISSIONS;
  const role = settings.myRole;
  const isOwner = role === 'owner';
  const isMember = isOwner || role === 'editor' || role === 'viewer';
  return {
    isOwner,
    isMember,
    canUpload: isOwner || (isMember && settings.uploadPolicy === 'participants'),
    canReshare: isOwner || (isMember && settings.allowReshare),
    canEditMeta: isOwner || (role === 'editor' && settings.anyoneCanEditMeta),
    canManage: isOwner,
    canDownload: isOwner || (isMember && settings.allowDownload),
  };
}
