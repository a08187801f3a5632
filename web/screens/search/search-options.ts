// The search screen's choices: the scopes, the type pickers of two of them,
// and the sort orders each scope offers, with the value the service takes.

export type SearchScope = 'all' | 'albums' | 'activity' | 'shared';

export interface Choice<V extends string = string> {
  value: V;
  label: string;
}

export const SCOPES: readonly { key: SearchScope; label: string }[] = [
  { key: 'all', label: 'All' },
  { key: 'albums', label: 'Albums' },
  { key: 'activity', label: 'Activity' },
  { key: 'shared', label: 'Shared with me' },
];

export const TYPE_CHOICES: Readonly<Partial<Record<SearchScope, readonly Choice[]>>> = {
  activity: [
    { value: 'all', label: 'All activity' },
    { value: 'album', label: 'Albums' },
    { value: 'user', label: 'User' },
    { value: 'auth', label: 'Auth' },
    { value: 'share', label: 'Shares' },
  ],
  shared: [
    { value: 'all', label: 'Any' },
    { value: 'album', label: 'Albums' },
  ],
};

const NAME_ASC = { value: 'name:asc', label: 'Name (A-Z)' };
const NAME_DESC = { value: 'name:desc', label: 'Name (Z-A)' };
const NEWEST = { value: 'createdAt:desc', label: 'Newest first' };
const OLDEST = { value: 'createdAt:asc', label: 'Oldest first' };

export const SORT_CHOICES: Readonly<Record<SearchScope, readonly Choice[]>> = {
  all: [NAME_ASC, NAME_DESC, NEWEST, OLDEST],
  albums: [NAME_ASC, NAME_DESC, NEWEST, { value: 'updatedAt:desc', label: 'Recently modified' }],
  activity: [NEWEST, OLDEST, { value: 'action:asc', label: 'Action (A-Z)' }],
  shared: [{ value: 'sharedAt:desc', label: 'Recently shared' }, NAME_ASC],
};

export const DEFAULT_SORT = 'name:asc';
export const DEFAULT_TYPE = 'all';

/** The sort a scope keeps when chosen: the current one if it offers it, else its first. */
export function sortForScope(scope: SearchScope, sort: string): string {
  const choices = SORT_CHOICES[scope];
  return choices.some((c) => c.value === sort) ? sort : (choices[0]?.value ?? DEFAULT_SORT);
}
