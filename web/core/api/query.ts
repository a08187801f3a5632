// Query strings of list endpoints: which values are sent and how, so "unset"
// and "false" never reach the service as filters.

export type QueryValue = string | number | boolean | null | undefined;
export type Query = Readonly<Record<string, QueryValue>>;

// For these keys null means "the top level", so it is sent (as empty).
const NULLABLE_KEYS = new Set(['folderId', 'parentId']);

/** "?a=1&b=2" for the given keys of the query, in that order; "" when nothing is set. */
export function queryString(query: Query | undefined, keys: readonly string[]): string {
  if (query === undefined) return '';
  const params = new URLSearchParams();
  for (const key of keys) {
    const value = query[key];
    if (value === undefined) continue;
    if (value === null) {
      if (NULLABLE_KEYS.has(key)) params.append(key, '');
      continue;
    }
    if (typeof value === 'boolean') {
      if (value) params.append(key, 'true');
      continue;
    }
    if (typeof value === 'number') {
      params.append(key, String(value));
      continue;
    }
    if (value === '' && !NULLABLE_KEYS.has(key)) continue;
    if (key === 'type' && value === 'all') continue;
    params.append(key, value);
  }
  const text = params.toString();
  return text === '' ? '' : `?${text}`;
}
