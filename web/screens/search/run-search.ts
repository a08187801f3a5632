// One run of the search: the chosen scope's source (a failure is the run's
// failure), or under "All" the three sources at once, where a failing source
// counts as empty and only sections with rows are kept.
import { activityRows, albumRows, section, sharedRows, type SearchSection } from './search-match';
import type { SearchScope } from './search-options';
import { listActivity, listAlbums, listShared } from './search-sources';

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
const ACTIVITY_SORT: Readonly<Record<string, string>> = {
  'name:asc': 'action:asc',
  'name:desc': 'createdAt:desc',
  'createdAt:desc': 'createdAt:desc',
  'createdAt:asc': 'createdAt:asc',
};
const SHARED_SORT: Readonly<Record<string, string>> = {
  'name:asc': 'name:asc',
  'name:desc': 'name:desc',
  'createdAt:desc': 'sharedAt:desc',
  'createdAt:asc': 'sharedAt:asc',
};

function emptyOnFailure<T>(list: Promise<T[]>): Promise<T[]> {
  return list.catch(() => []);
}

async function searchAll({ query, sort }: SearchParams): Promise<SearchSection[]> {
  const [albums, activity, shared] = await Promise.all([
    emptyOnFailure(listAlbums(sort)),
    emptyOnFailure(listActivity('all', ACTIVITY_SORT[sort] ?? 'createdAt:desc')),
    emptyOnFailure(listShared('all', SHARED_SORT[sort] ?? 'sharedAt:desc')),
  ]);
  const activityMatches = activityRows(activity, query);
  // The activity list has no descending action order of its own.
  if (sort === 'name:desc') activityMatches.sort((a, b) => b.name.localeCompare(a.name));
  return [
    section('albums', albumRows(albums, query, 'all')),
    section('activity', activityMatches),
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
