// What guests are shown through a link: the public event page, an album's
// files, and a share link's album.

export interface PublicEventAlbum {
  albumId: string;
  name: string;
  coverFileId: string | null;
  photoCount: number;
  /** "locked": a PIN is needed; "restricted": only the people in the photos see them. */
  state?: 'locked' | 'restricted';
}

export interface PublicEvent {
  event: { name: string | null; description: string | null; coverFileId: string | null };
  albums: PublicEventAlbum[];
  requiresPassword: boolean;
}

export interface PublicFile {
  id: string;
  name: string;
  /** The name must not be shown. */
  hiddenName: boolean;
  sizeBytes: number;
  canDownload: boolean;
  /** Share links answer these inline; event links fetch them separately. */
  thumbnailUrl?: string | null;
  previewUrl?: string | null;
  downloadUrl?: string;
}

export interface FilePage {
  files: PublicFile[];
  nextCursor: string | null;
  restricted: boolean;
}

export interface PublicShare {
  album: {
    id: string;
    name: string;
    description: string | null;
    coverFileId: string | null;
    ownerName?: string;
    photoCount: number;
  };
  scope: string;
  requiresPassword: boolean;
  pinRequired: boolean;
  restricted: boolean;
  canDownload: boolean;
}

export interface FilesMeta {
  nextCursor?: string | null;
  restricted?: boolean;
}

/** The file page of an answer that carries the cursor and the restriction in `meta`. */
export function filePage(data: unknown, meta: FilesMeta | undefined): FilePage {
  return {
    files: Array.isArray(data) ? (data as PublicFile[]) : [],
    nextCursor:
      typeof meta?.nextCursor === 'string' && meta.nextCursor !== '' ? meta.nextCursor : null,
    restricted: meta?.restricted === true,
  };
}

export const PAGE_SIZE = 100;
