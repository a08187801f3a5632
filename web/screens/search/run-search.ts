// One run of the search: the chosen scope's source (a failure is the run's
// failure), or under "All" every source at once — the service's search of
// albums, photos and events (its first page each), the latest activity and
// what others shared — where a failing source counts as empty and only
// sections with rows are kept.
import {
  activityRows,
  albumRows,
  eventRows,
  fileRows,
  searchedAlbumRows,
  section,
  sharedRows,
  type AlbumEntry,
  type EventEntry,
  type FileEntry,
  type SearchRow,
  type SearchSection,
} from './search-match';
import type { SearchScope } from './search-options';
import {
  ACTIVITY_LIMIT,
  listActivity,
  listAlbums,
  listShared,
  searchKind,
  type PagedKind,
  type SearchPage,
} from './search-sources';

export interface SearchParams {
  query: string;
  scope: SearchScope;
  sort: string;
  type: string;
}

// Under "All" one sort is sent to three lists that order by different fields:
// each gets the key of its own that means the same ("name" is an activity's
// action, "created" a shared entry's sharing), since a key a list does not
// know would fail that source and hide its matches.
const SHARED_SORT: Readonly<Record<string, string>> = {
  'name:asc': 'name:asc',
  'name:desc': 'name:desc',
  'createdAt:desc': 'sharedAt:desc',
  'createdAt:asc': 'sharedAt:asc',
};

function emptyOnFailure<T>(list: Promise<T[]>): Promise<T[]> {
  return list.catch(() => []);
}

const NO_PAGE = { items: [], nextCursor: null };

function pagedSection<T>(
  key: 'albums' | 'photos' | 'events',
  kind: PagedKind,
  page: SearchPage<T>,
  rows: (items: T[]) => SearchRow[],
): SearchSection {
  const found = section(key, rows(page.items));
  if (page.nextCursor !== null) found.more = { kind, cursor: page.nextCursor };
  return found;
}

/** The rows of the next page of a section the service searched. */
export async function nextRows(
  kind: PagedKind,
  query: string,
  sort: string,
  cursor: string,
): Promise<{ rows: SearchRow[]; cursor: string | null }> {
  const page = await searchKind<AlbumEntry & FileEntry & EventEntry>(kind, query, sort, cursor);
  const rows =
    kind === 'albums'
      ? searchedAlbumRows(page.items)
      : kind === 'files'
        ? fileRows(page.items)
        : eventRows(page.items);
  return { rows, cursor: page.nextCursor };
}

// The activity list cannot be searched by the service: the latest entries are read (not the
// first of some order, which would search the oldest or an alphabetical slice) and ordered here.
function orderActivity(rows: SearchRow[], sort: string): SearchRow[] {
  if (sort === 'name:asc') return rows.sort((a, b) => a.name.localeCompare(b.name));
  if (sort === 'name:desc') return rows.sort((a, b) => b.name.localeCompare(a.name));
  if (sort === 'createdAt:asc') return rows.reverse();
  return rows;
}

async function searchAll({ query, sort }: SearchParams): Promise<SearchSection[]> {
  const page = <T>(kind: PagedKind) =>
    searchKind<T>(kind, query, sort, null).catch((): SearchPage<T> => NO_PAGE);
  const [albums, files, events, activity, shared] = await Promise.all([
    page<AlbumEntry>('albums'),
    page<FileEntry>('files'),
    page<EventEntry>('events'),
    emptyOnFailure(listActivity('all', 'createdAt:desc')),
    emptyOnFailure(listShared('all', SHARED_SORT[sort] ?? 'sharedAt:desc')),
  ]);
  const activitySection = section('activity', orderActivity(activityRows(activity, query), sort));
  if (activity.length >= ACTIVITY_LIMIT) {
    activitySection.note = `Only the latest ${String(ACTIVITY_LIMIT)} activity entries were searched.`;
  }
  return [
    pagedSection('albums', 'albums', albums, searchedAlbumRows),
    pagedSection('photos', 'files', files, fileRows),
    pagedSection('events', 'events', events, eventRows),
    activitySection,
    section('shared', sharedRows(shared, query)),
  ].filter((s) => s.rows.length > 0);
}

export async function runSearch(params: SearchParams): Promise<SearchSection[]> {
  const { query, scope, sort, type } = params;
  switch (scope) {
    case 'all':
      return searchAll(params);
    case 'albums':
      return [section('albums', albumRows(await listAlbums(sort), query, 'albums'))];
    case 'activity':
      return [section('activity', activityRows(await listActivity(type, sort), query))];
    case 'shared':
      return [section('shared', sharedRows(await listShared(type, sort), query))];
  }
}
