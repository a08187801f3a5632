// "/photos/search": the user's albums, photos and events as the service finds
// them (a page at a time, with "Show more"), their activity and the albums
// shared with them, for the `q` of the address. A new query starts again from
// "All", by name, of any type.
import { useEffect, useState } from 'react';
import type { PagedKind } from './search-sources';
import {
  EmptyState,
  errorText,
  Icons,
  isAuthError,
  Link,
  ListSkeleton,
  PageHeader,
  SearchBox,
  SegmentedControl,
  useNavigation,
  useQueryParams,
} from '../../core';
import { nextRows, type SearchParams } from './run-search';
import type { SearchRow, SearchSection, SectionKey } from './search-match';
import {
  DEFAULT_SORT,
  DEFAULT_TYPE,
  SCOPES,
  SORT_CHOICES,
  sortForScope,
  TYPE_CHOICES,
  type SearchScope,
} from './search-options';
import { useSearch } from './use-search';
import './search.css';

const MARKS: Readonly<Record<SectionKey, typeof Icons.albums>> = {
  albums: Icons.albums,
  photos: Icons.images,
  events: Icons.calendar,
  activity: Icons.bell,
  shared: Icons.shared,
};

function freshChoice(query: string): SearchParams {
  return { query, scope: 'all', sort: DEFAULT_SORT, type: DEFAULT_TYPE };
}

/** Where the search field sends a submitted text. */
export function searchHref(text: string): string {
  const query = text.trim();
  return query === '' ? '/search' : `/search?q=${encodeURIComponent(query)}`;
}

function Row({ row }: { row: SearchRow }) {
  const Mark = MARKS[row.mark];
  const body = (
    <>
      <span className="search-row__mark" aria-hidden="true">
        <Mark size={18} />
      </span>
      <span className="search-row__text">
        <span className="search-row__name">{row.name}</span>
        {row.meta === '' ? null : <span className="search-row__meta">{row.meta}</span>}
      </span>
    </>
  );
  return (
    <li>
      {row.href === undefined ? (
        <div className="search-row">{body}</div>
      ) : (
        <Link href={row.href} className="search-row search-row--link">
          {body}
        </Link>
      )}
    </li>
  );
}

interface Extra {
  rows: SearchRow[];
  cursor: string | null;
  loading: boolean;
  error: string | null;
}

function Results({
  query,
  sort,
  sections,
}: {
  query: string;
  sort: string;
  sections: SearchSection[];
}) {
  // Pages after the first, per section, for the answer they followed; a new answer starts again.
  const [extra, setExtra] = useState<Partial<Record<SectionKey, Extra>>>({});
  const [extraFor, setExtraFor] = useState(sections);
  if (extraFor !== sections) {
    setExtraFor(sections);
    setExtra({});
  }
  const rowsOf = (s: SearchSection) => [...s.rows, ...(extra[s.key]?.rows ?? [])];
  const shown = sections.filter((s) => s.rows.length > 0);
  const total = shown.reduce((n, s) => n + rowsOf(s).length, 0);
  if (total === 0) {
    return (
      <EmptyState
        icon={<Icons.search size={32} />}
        title={`No matches for "${query}"`}
        description="Try a different search term, or check your spelling."
      />
    );
  }

  const showMore = (key: SectionKey, kind: PagedKind, cursor: string) => {
    const before = extra[key];
    setExtra((all) => ({
      ...all,
      [key]: { rows: before?.rows ?? [], cursor, loading: true, error: null },
    }));
    nextRows(kind, query, sort, cursor).then(
      (page) => {
        setExtra((all) => ({
          ...all,
          [key]: {
            rows: [...(all[key]?.rows ?? []), ...page.rows],
            cursor: page.cursor,
            loading: false,
            error: null,
          },
        }));
      },
      (failure: unknown) => {
        setExtra((all) => ({
          ...all,
          [key]: {
            rows: all[key]?.rows ?? [],
            cursor,
            loading: false,
            error: errorText(failure, 'Could not load more results.'),
          },
        }));
      },
    );
  };

  return (
    <div className="search-results">
      <p className="search-count" role="status">
        {`${String(total)} ${total === 1 ? 'result' : 'results'} for “${query}”`}
      </p>
      {shown.map((s) => {
        const rows = rowsOf(s);
        const more = extra[s.key];
        const cursor = more === undefined ? (s.more?.cursor ?? null) : more.cursor;
        return (
          <section key={s.key} className="card search-section" aria-label={s.title}>
            <h2 className="search-section__title">{`${s.title} (${String(rows.length)})`}</h2>
            {s.note === undefined ? null : <p className="search-section__note">{s.note}</p>}
            <ul className="search-list">
              {rows.map((row) => (
                <Row key={row.id} row={row} />
              ))}
            </ul>
            {more?.error === undefined || more.error === null ? null : (
              <p className="search-banner" role="alert">
                {more.error}
              </p>
            )}
            {cursor === null || s.more === undefined ? null : (
              <button
                type="button"
                className="button search-more"
                disabled={more?.loading === true}
                onClick={() => {
                  if (s.more !== undefined) showMore(s.key, s.more.kind, cursor);
                }}
              >
                {more?.loading === true ? 'Loading…' : 'Show more'}
              </button>
            )}
          </section>
        );
      })}
    </div>
  );
}

export function SearchPage() {
  const nav = useNavigation();
  const q = useQueryParams().get('q') ?? '';
  const query = q.trim();
  const [stored, setStored] = useState<SearchParams>(() => freshChoice(query));
  const choice = stored.query === query ? stored : freshChoice(query);
  const [typed, setTyped] = useState({ q, text: q });
  const text = typed.q === q ? typed.text : q;
  const search = useSearch(choice);
  const { outcome } = search;
  const refused = outcome !== null && 'error' in outcome && isAuthError(outcome.error);

  useEffect(() => {
    if (refused) nav.replace('/login');
  }, [refused, nav]);

  const choose = (change: Partial<SearchParams>) => {
    setStored({ ...choice, ...change });
  };
  const submit = (value: string) => {
    nav.push(searchHref(value));
  };
  const types = TYPE_CHOICES[choice.scope];

  return (
    <div className="search-page">
      <PageHeader title="Search" subtitle="Find albums, activity, and items shared with you." />
      <div className="search-bar">
        <SearchBox
          key={q}
          defaultValue={q}
          placeholder="Search albums, activity, shares..."
          className="search-bar__box"
          onChange={(value) => {
            setTyped({ q, text: value });
          }}
          onSubmit={submit}
        />
        <button
          type="button"
          className="button button--primary"
          disabled={text.trim() === '' || search.running}
          onClick={() => {
            // The same query runs again; a new one goes through the address.
            if (text.trim() === query) search.rerun();
            else submit(text);
          }}
        >
          {search.running ? 'Searching...' : 'Search'}
        </button>
      </div>

      <div className="search-controls">
        <SegmentedControl
          ariaLabel="Search scope"
          options={SCOPES}
          value={choice.scope}
          onChange={(scope: SearchScope) => {
            choose({ scope, sort: sortForScope(scope, choice.sort), type: DEFAULT_TYPE });
          }}
        />
        <div className="search-pickers">
          {types === undefined ? null : (
            <select
              className="input search-picker"
              aria-label="Type"
              value={choice.type}
              onChange={(event) => {
                choose({ type: event.target.value });
              }}
            >
              {types.map((t) => (
                <option key={t.value} value={t.value}>
                  {t.label}
                </option>
              ))}
            </select>
          )}
          <select
            className="input search-picker"
            aria-label="Sort"
            value={choice.sort}
            onChange={(event) => {
              choose({ sort: event.target.value });
            }}
          >
            {SORT_CHOICES[choice.scope].map((s) => (
              <option key={s.value} value={s.value}>
                {s.label}
              </option>
            ))}
          </select>
        </div>
      </div>

      {query === '' ? (
        <EmptyState
          icon={<Icons.search size={32} />}
          title="Search your library"
          description="Type a query above to search across your albums, activity, and items shared with you."
        />
      ) : outcome === null || refused ? (
        <div role="status" aria-label="Searching">
          <ListSkeleton count={4} />
        </div>
      ) : 'error' in outcome ? (
        <p className="search-banner" role="alert">
          {errorText(outcome.error, 'Search failed')}
        </p>
      ) : (
        <Results query={query} sort={choice.sort} sections={outcome.sections} />
      )}
    </div>
  );
}
