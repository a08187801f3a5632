// Matching a query against the sources the service does not search itself,
// in the page: a case-insensitive substring test of album name and
// description, activity action and entity type, and shared entry name and
// sharer; and the rows each match becomes, the service's matches too.
import { formatBytes } from '../../core';
import type { SearchScope } from './search-options';
import type { PagedKind } from './search-sources';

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

export interface FileEntry {
  id: string;
  name: string;
  albumId?: string | null;
  sizeBytes?: number;
  createdAt?: string;
}

export interface EventEntry {
  id: string;
  name: string;
  location?: string | null;
  startsAt?: string | null;
}

export type SectionKey = 'albums' | 'photos' | 'events' | 'activity' | 'shared';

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
  /** The service holds more matches: the kind and the cursor of its next page. */
  more?: { kind: PagedKind; cursor: string };
  /** What the section could not look at. */
  note?: string;
}

export const SECTION_TITLES: Readonly<Record<SectionKey, string>> = {
  albums: 'Albums',
  photos: 'Photos',
  events: 'Events',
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

/** The service's album matches (already matched there). */
export function searchedAlbumRows(albums: readonly AlbumEntry[]): SearchRow[] {
  return albums.map((a) => ({
    id: a.id,
    name: a.name,
    meta: a.visibility ?? '',
    href: `/photos/albums/${a.id}`,
    mark: 'albums',
  }));
}

export function fileRows(files: readonly FileEntry[]): SearchRow[] {
  return files.map((f) => {
    const parts = [
      typeof f.sizeBytes === 'number' ? formatBytes(f.sizeBytes) : '',
      localDate(f.createdAt),
    ].filter((part) => part !== '');
    return {
      id: f.id,
      name: f.name,
      meta: parts.join(' · '),
      // A photo opens where it lives: its album, or the library of every photo.
      href:
        typeof f.albumId === 'string' && f.albumId !== ''
          ? `/photos/albums/${f.albumId}`
          : '/photos/all',
      mark: 'photos',
    };
  });
}

export function eventRows(events: readonly EventEntry[]): SearchRow[] {
  return events.map((e) => ({
    id: e.id,
    name: e.name,
    meta: [e.location ?? '', localDate(e.startsAt ?? undefined)]
      .filter((p) => p !== '')
      .join(' · '),
    href: `/events/${e.id}`,
    mark: 'events',
  }));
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
