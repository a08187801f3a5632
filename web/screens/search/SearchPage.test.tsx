// The search screen against a fake service: the service's search of albums,
// photos and events with "Show more", matching in the page, "All" with a
// failing source, the sort each list is sent, the pickers reset by a new
// query, and the failures of one scope.
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createMemoryRouter, Navigate, RouterProvider, useLocation } from 'react-router';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core';
import { Landed } from '../auth/auth-test-kit';
import { runSearch } from './run-search';
import { SearchPage } from './SearchPage';

const fake = vi.hoisted(() => ({ api: {} }));
vi.mock('../../core/api/get-service-api', () => ({
  getServiceApi: () => fake.api,
  installApiFactory: () => undefined,
}));

const ALBUMS = [
  {
    id: 'a1',
    name: 'Harbour party',
    description: 'Our Wedding reception',
    visibility: 'private',
    updatedAt: '2031-05-04T10:00:00Z',
  },
  { id: 'a2', name: 'Beach day', description: null, visibility: 'public' },
];
const ACTIVITY = [
  { id: '1', action: 'album.create', entityType: 'album', createdAt: '2031-05-04T10:00:00Z' },
];
const SHARED = [
  { id: 's1', type: 'album', name: 'Wedding guests', sharedBy: 'u9', sharedByName: 'Grace' },
];
const FILES = [
  { id: 'f1', name: 'toast.jpg', albumId: 'a1', sizeBytes: 2048 },
  { id: 'f2', name: 'vows.jpg', albumId: null, sizeBytes: 10 },
];
const EVENTS = [{ id: 'e1', name: 'Gala night', location: 'Goa', startsAt: null }];

type Kind = 'albums' | 'files' | 'events';
const KINDS: Record<Kind, readonly { name: string; description?: string | null }[]> = {
  albums: ALBUMS,
  files: FILES,
  events: EVENTS,
};

/** The service's search: every match at once unless `pages` splits a kind's answer. */
function searchPage(pages: Partial<Record<Kind, { cursor: string; rest: unknown[] }>>) {
  return vi.fn((kind: Kind, query: { q: string; before?: string }) => {
    const q = query.q.toLowerCase();
    const matches = KINDS[kind].filter(
      (item) =>
        item.name.toLowerCase().includes(q) || (item.description ?? '').toLowerCase().includes(q),
    );
    const split = pages[kind];
    if (split === undefined) return Promise.resolve({ data: matches, meta: { nextCursor: null } });
    if (query.before === split.cursor)
      return Promise.resolve({ data: split.rest, meta: { nextCursor: null } });
    return Promise.resolve({ data: matches, meta: { nextCursor: split.cursor } });
  });
}

const refused = (status: number, message: string) =>
  Promise.reject(new ApiError(status, { code: 'X', message, traceId: '' }));

function serve(
  failing: { activity?: () => Promise<never>; albums?: () => Promise<never> } = {},
  pages: Partial<Record<Kind, { cursor: string; rest: unknown[] }>> = {},
) {
  const api = {
    search: { page: searchPage(pages) },
    albums: {
      list: vi.fn(
        () => failing.albums?.() ?? Promise.resolve({ albums: ALBUMS, nextCursor: null }),
      ),
    },
    activity: { list: vi.fn(() => failing.activity?.() ?? Promise.resolve(ACTIVITY)) },
    sharing: { sharedWithMe: vi.fn(() => Promise.resolve(SHARED)) },
  };
  fake.api = api;
  return api;
}

function KeepQuery() {
  return <Navigate to={`/photos/search${useLocation().search}`} replace />;
}

function open(path: string) {
  const router = createMemoryRouter(
    [
      { path: '/photos/search', element: <SearchPage /> },
      { path: '/search', element: <KeepQuery /> },
      { path: '*', element: <Landed /> },
    ],
    { initialEntries: [path] },
  );
  render(<RouterProvider router={router} />);
  return { user: userEvent.setup(), router };
}

beforeEach(() => {
  vi.clearAllMocks();
});

describe('a search run', () => {
  it('matches album descriptions and sharers, case-insensitively', async () => {
    serve();
    const sections = await runSearch({
      query: 'wedding',
      scope: 'all',
      sort: 'name:asc',
      type: 'all',
    });
    expect(sections.map((s) => [s.key, s.rows.map((r) => r.name)])).toEqual([
      ['albums', ['Harbour party']],
      ['shared', ['Wedding guests']],
    ]);
    const photos = await runSearch({ query: 'JPG', scope: 'all', sort: 'name:asc', type: 'all' });
    expect(photos.map((s) => [s.key, s.rows.map((r) => [r.name, r.meta, r.href])])).toEqual([
      [
        'photos',
        [
          ['toast.jpg', '2.0 KB', '/photos/albums/a1'],
          ['vows.jpg', '10 B', '/photos/all'],
        ],
      ],
    ]);
    const byGrace = await runSearch({
      query: 'GRACE',
      scope: 'shared',
      sort: 'name:asc',
      type: 'all',
    });
    expect(byGrace[0]?.rows[0]).toMatchObject({ meta: 'album · Grace', href: '/photos/albums/s1' });
  });

  it('counts a failing source as empty under "All"', async () => {
    serve({ activity: () => refused(500, 'down') });
    const sections = await runSearch({ query: 'a', scope: 'all', sort: 'name:asc', type: 'all' });
    expect(sections.map((s) => s.key)).toEqual(['albums', 'photos', 'events', 'shared']);
  });

  it('searches the latest activity under "All" and orders it here', async () => {
    const api = serve();
    api.activity.list.mockResolvedValueOnce([
      { id: '2', action: 'album.update', entityType: 'album', createdAt: '2026-05-02T10:00:00Z' },
      ...Array.from({ length: 99 }, (_, i) => ({
        id: `x${String(i)}`,
        action: 'auth.login',
        entityType: 'session',
        createdAt: '2026-05-01T10:00:00Z',
      })),
      { id: '1', action: 'album.create', entityType: 'album', createdAt: '2026-04-30T10:00:00Z' },
    ]);
    const [activity] = await runSearch({
      query: 'album.',
      scope: 'all',
      sort: 'name:asc',
      type: 'all',
    });
    expect(activity?.rows.map((r) => r.name)).toEqual(['album.create', 'album.update']);
    expect(activity?.note).toBe('Only the latest 100 activity entries were searched.');
  });

  it.each([
    ['name:asc', 'name:asc'],
    ['createdAt:desc', 'sharedAt:desc'],
    ['createdAt:asc', 'sharedAt:asc'],
  ])('under "All" sends %s to the service search and %s to shares', async (sort, shared) => {
    const api = serve();
    await runSearch({ query: 'x', scope: 'all', sort, type: 'all' });
    for (const kind of ['albums', 'files', 'events'])
      expect(api.search.page).toHaveBeenCalledWith(kind, {
        q: 'x',
        sort,
        limit: 20,
        before: undefined,
      });
    expect(api.albums.list).not.toHaveBeenCalled();
    expect(api.activity.list).toHaveBeenCalledWith({
      type: 'all',
      sort: 'createdAt:desc',
      limit: 100,
    });
    expect(api.sharing.sharedWithMe).toHaveBeenCalledWith({ type: 'all', sort: shared });
  });
});

describe('the search screen', () => {
  it('invites a query when there is none', () => {
    serve();
    open('/photos/search');
    expect(screen.getByText('Search your library')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Search' })).toBeDisabled();
  });

  it('shows the results of the query in the address, by section', async () => {
    serve();
    open('/photos/search?q=wedding');
    expect(screen.getByRole('searchbox')).toHaveValue('wedding');
    expect(await screen.findByText('2 results for “wedding”')).toBeInTheDocument();
    const albums = screen.getByRole('region', { name: 'Albums' });
    expect(within(albums).getByRole('heading')).toHaveTextContent('Albums (1)');
    expect(within(albums).getByRole('link', { name: /Harbour party/ })).toHaveAttribute(
      'href',
      '/photos/albums/a1',
    );
    expect(within(albums).getByText('private')).toBeInTheDocument();
  });

  it('brings the next page of a section with "Show more", and says when it fails', async () => {
    const api = serve({}, { files: { cursor: 'c1', rest: [{ id: 'f9', name: 'late.jpg' }] } });
    const { user } = open('/photos/search?q=jpg');
    const photos = await screen.findByRole('region', { name: 'Photos' });
    expect(within(photos).getByRole('heading')).toHaveTextContent('Photos (2)');
    api.search.page.mockRejectedValueOnce(new Error(''));
    await user.click(within(photos).getByRole('button', { name: 'Show more' }));
    expect(await within(photos).findByRole('alert')).toHaveTextContent(
      'Could not load more results.',
    );
    await user.click(within(photos).getByRole('button', { name: 'Show more' }));
    expect(await within(photos).findByText('late.jpg')).toBeInTheDocument();
    expect(api.search.page).toHaveBeenLastCalledWith('files', {
      q: 'jpg',
      sort: 'name:asc',
      limit: 20,
      before: 'c1',
    });
    expect(within(photos).getByRole('heading')).toHaveTextContent('Photos (3)');
    expect(within(photos).queryByRole('button', { name: 'Show more' })).not.toBeInTheDocument();
    expect(within(photos).queryByRole('alert')).not.toBeInTheDocument();
    expect(screen.getByText('3 results for “jpg”')).toBeInTheDocument();
  });

  it('says when nothing matches', async () => {
    serve();
    open('/photos/search?q=zebra');
    expect(await screen.findByText('No matches for "zebra"')).toBeInTheDocument();
  });

  it('starts a new query from "All", by name, of any type', async () => {
    const api = serve();
    const { user, router } = open('/photos/search?q=album');
    await screen.findByText(/results? for/);
    await user.click(screen.getByRole('tab', { name: 'Activity' }));
    expect(screen.getByRole('combobox', { name: 'Sort' })).toHaveValue('createdAt:desc');
    await user.selectOptions(screen.getByRole('combobox', { name: 'Type' }), 'album');
    await waitFor(() => {
      expect(api.activity.list).toHaveBeenLastCalledWith({
        type: 'album',
        sort: 'createdAt:desc',
        limit: 100,
      });
    });

    const field = screen.getByRole('searchbox');
    await user.clear(field);
    await user.type(field, '  beach {Enter}');
    await waitFor(() => {
      expect(router.state.location.search).toBe('?q=beach');
    });
    expect(router.state.location.pathname).toBe('/photos/search');
    expect(screen.getByRole('tab', { name: 'All' })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByRole('combobox', { name: 'Sort' })).toHaveValue('name:asc');
    expect(screen.queryByRole('combobox', { name: 'Type' })).not.toBeInTheDocument();
    expect(await screen.findByText('1 result for “beach”')).toBeInTheDocument();
  });

  it('runs the same query again from the button', async () => {
    const api = serve();
    const { user } = open('/photos/search?q=beach');
    await screen.findByText('1 result for “beach”');
    await user.click(screen.getByRole('button', { name: 'Search' }));
    await waitFor(() => {
      expect(api.search.page).toHaveBeenCalledTimes(6);
    });
    expect(await screen.findByRole('button', { name: 'Search' })).toBeEnabled();
  });

  it('shows a failure of one scope, and leaves for /login when refused', async () => {
    serve({ albums: () => refused(500, '') });
    const { user } = open('/photos/search?q=beach');
    await screen.findByText(/results? for|No matches/);
    await user.click(screen.getByRole('tab', { name: 'Albums' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Search failed');

    serve({ activity: () => refused(401, 'Your session has ended.') });
    await user.click(screen.getByRole('tab', { name: 'Activity' }));
    expect(await screen.findByTestId('landed')).toHaveTextContent('/login');
  });
});
