// The album records as the album screens read them, and the readers that
// turn the service's answers into them.

export type Visibility = 'public' | 'private';

export interface AlbumRecord {
  id: string;
  name: string;
  description: string | null;
  visibility: Visibility;
  isFavorite: boolean;
  photoCount?: number;
  coverFileId: string | null;
  createdAt: string;
  updatedAt: string;
  ownerId: string;
  tags?: string[];
  pinRequired: boolean;
  isShared: boolean;
}

export function albumsOf(answer: unknown): AlbumRecord[] {
  if (typeof answer !== 'object' || answer === null) return [];
  const albums = (answer as { albums?: unknown }).albums;
  return Array.isArray(albums) ? (albums as AlbumRecord[]) : [];
}

export type AlbumRole = 'owner' | 'editor' | 'viewer';

export interface AlbumSettings {
  /** "owner", "editor" or "viewer"; anything else grants nothing. */
  myRole: string;
  uploadPolicy: 'owner' | 'participants';
  anyoneCanEditMeta: boolean;
  allowDownload: boolean;
  allowReshare: boolean;
  photoVisibility: 'all' | 'face_only';
  allowAnonView: boolean;
  hideFileNames: boolean;
  viewPlatform: 'all' | 'mobile' | 'web';
  bulkDownloadEnabled: boolean;
  bulkDownloadPinRequired: boolean;
  joinPinRequired: boolean;
  joinRole: string;
}

export interface MemberRecord {
  userId: string;
  name: string;
  email: string;
  role: 'viewer' | 'editor';
}

export interface TagCount {
  name: string;
  count: number;
}
