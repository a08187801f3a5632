// The album list's sort choices and the filters it applies to what it loaded.
import type { AlbumRecord, Visibility } from './album-record';

export const SORT_OPTIONS = [
  { key: 'updatedAt:desc', label: 'Updated' },
  { key: 'createdAt:desc', label: 'Newest' },
  { key: 'createdAt:asc', label: 'Oldest' },
  { key: 'name:asc', label: 'A-Z' },
  { key: 'name:desc', label: 'Z-A' },
] as const;

export type SortKey = (typeof SORT_OPTIONS)[number]['key'];
export const DEFAULT_SORT: SortKey = 'updatedAt:desc';

export interface AlbumFilters {
  search: string;
  favoritesOnly: boolean;
  visibility: 'all' | Visibility;
  tag: string | null;
}

export const NO_FILTERS: AlbumFilters = {
  search: '',
  favoritesOnly: false,
  visibility: 'all',
  tag: null,
};

export function filtersActive(f: AlbumFilters): boolean {
  return f.search.trim() !== '' || f.favoritesOnly || f.visibility !== 'all' || f.tag !== null;
}

export function albumMatches(album: AlbumRecord, f: AlbumFilters): boolean {
  const text = f.search.trim().toLowerCase();
  if (
    text !== '' &&
    !album.name.toLowerCase().includes(text) &&
    !(album.description ?? '').toLowerCase().includes(text)
  ) {
    return false;
  }
  if (f.favoritesOnly && !album.isFavorite) return false;
  if (f.visibility !== 'all' && album.visibility !== f.visibility) return false;
  if (f.tag !== null && !(album.tags ?? []).includes(f.tag)) return false;
  return true;
}

export function sortLabel(key: SortKey): string {
  return SORT_OPTIONS.find((o) => o.key === key)?.label ?? 'Updated';
}
