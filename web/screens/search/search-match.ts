// Matching a query against the three sources, in the page: a case-insensitive
// substring test of album name and description, activity action and entity
// type, and shared entry name and sharer; and the rows each match becomes.
import type { SearchScope } from './search-options';

export interface AlbumEntry {
  id: string;
  name: string;
  description?: string | null;
  visibility?: string;
  updatedAt?: string;
}

export interface ActivityEntry {
  id: string;
  action: string;
  entityType?: string;
  createdAt?: string;
}

export interface SharedEntry {
  id: string;
  type?: string;
  name: string;
  /** The sharer's id; `sharedByName` is how people know them. */
  sharedBy?: string;
  sharedByName?: string;
}

export type SectionKey = 'albums' | 'activity' | 'shared';

export interface SearchRow {
  id: string;
  name: string;
  meta: string;
  href?: string;
  mark: SectionKey;
}

export interface SearchSection {
  key: SectionKey;
  title: string;
  rows: SearchRow[];
}

export const SECTION_TITLES: Readonly<Record<SectionKey, string>> = {
  albums: 'Albums',
  activity: 'Activity',
  shared: 'Shared with me',
};

function contains(haystack: string | null | undefined, needle: string): boolean {
  return typeof haystack === 'string' && haystack.toLowerCase().includes(needle);
}

function localDate(timestamp: string | undefined): string {
  if (timestamp === undefined) return '';
  const date = new Date(timestamp);
  return Number.isNaN(date.getTime()) ? '' : date.toLocaleDateString();
}

export function albumRows(
  albums: readonly AlbumEntry[],
  query: string,
  scope: SearchScope,
): SearchRow[] {
  const q = query.toLowerCase();
  return albums
    .filter((a) => contains(a.name, q) || contains(a.description, q))
    .map((a) => {
      const visibility = a.visibility ?? '';
      const updated = localDate(a.updatedAt);
      return {
        id: a.id,
        name: a.name,
        meta: scope === 'albums' && updated !== '' ? `${visibility} · ${updated}` : visibility,
        href: `/photos/albums/${a.id}`,
        mark: 'albums',
      };
    });
}

export function activityRows(entries: readonly ActivityEntry[], query: string): SearchRow[] {
  const q = query.toLowerCase();
  return entries
    .filter((e) => contains(e.action, q) || contains(e.entityType, q))
    .map((e) => ({ id: e.id, name: e.action, meta: localDate(e.createdAt), mark: 'activity' }));
}

export function sharedRows(entries: readonly SharedEntry[], query: string): SearchRow[] {
  const q = query.toLowerCase();
  return entries
    .filter((e) => contains(e.name, q) || contains(e.sharedBy, q) || contains(e.sharedByName, q))
    .map((e) => {
      const type = e.type ?? '';
      const sharer = e.sharedByName ?? e.sharedBy ?? '';
      const row: SearchRow = {
        id: e.id,
        name: e.name,
        meta: `${type} · ${sharer}`,
        mark: 'shared',
      };
      if (type === 'album') row.href = `/photos/albums/${e.id}`;
      return row;
    });
}

export function section(key: SectionKey, rows: SearchRow[]): SearchSection {
  return { key, title: SECTION_TITLES[key], rows };
}
