// The album screen's photo orders and the service's sort key of each. "Date
// taken" is the album's own order (oldest shot first, then by name); "Date
// added" shows the newest uploads first.

export type AlbumSort = 'takenAt:asc' | 'createdAt:desc' | 'name:asc';

export const ALBUM_SORTS: readonly { key: AlbumSort; label: string }[] = [
  { key: 'takenAt:asc', label: 'Date taken' },
  { key: 'createdAt:desc', label: 'Date added' },
  { key: 'name:asc', label: 'Name' },
];

export const DEFAULT_ALBUM_SORT: AlbumSort = 'takenAt:asc';

export function albumSortLabel(sort: AlbumSort): string {
  return ALBUM_SORTS.find((s) => s.key === sort)?.label ?? 'Date taken';
}
