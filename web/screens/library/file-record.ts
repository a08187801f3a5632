// The file records the photo screens read, and the viewer's subset of them.

export interface FileRecord {
  id: string;
  /** The name as uploaded; empty when the album hides file names. */
  name: string;
  sizeBytes: number;
  mimeType?: string;
  createdAt?: string;
  /** When the photo was taken, in the camera's own time (ISO 8601); null when unknown. */
  takenAt?: string | null;
  isFavorite: boolean;
  /** The uploader. */
  ownerId?: string;
}

export interface ViewerItem {
  id: string;
  name: string;
  sizeBytes: number;
  isFavorite: boolean;
  mimeType?: string;
  createdAt?: string;
  takenAt?: string | null;
}

/** File id → image URL; null when the service has no thumbnail for the file. */
export type ThumbnailMap = ReadonlyMap<string, string | null>;

export function filesOf(page: { files?: unknown }): FileRecord[] {
  return Array.isArray(page.files) ? (page.files as FileRecord[]) : [];
}

export function cursorOf(page: { nextCursor?: unknown }): string | null {
  return typeof page.nextCursor === 'string' && page.nextCursor !== '' ? page.nextCursor : null;
}
