// The search screen against a fake service: matching in the page, "All"
// with a failing source, the sort each list is sent, the pickers reset by a
// new query, and the failures of one scope.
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

const refused = (status: number, message: string) =>
  Promise.reject(new ApiError(status, { code: 'X', message, traceId: '' }));

function serve(failing: { activity?: () => Promise<never>; albums?: () => Promise<never> } = {}) {
  const api = {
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
    expect(sections.map((s) => s.key)).toEqual(['albums', 'shared']);
  });

  it.each([
    ['name:asc', 'action:asc', 'name:asc'],
    ['createdAt:desc', 'createdAt:desc', 'sharedAt:desc'],
    ['createdAt:asc', 'createdAt:asc', 'sharedAt:asc'],
  ])(
    'under "All" sorts %s as %s for activity and %s for shares',
    async (sort, activity, shared) => {
      const api = serve();
      await runSearch({ query: 'x', scope: 'all', sort, type: 'all' });
      expect(api.albums.list).toHaveBeenCalledWith({ sort, limit: 100, before: undefined });
      expect(api.activity.list).toHaveBeenCalledWith({ type: 'all', sort: activity, limit: 100 });
      expect(api.sharing.sharedWithMe).toHaveBeenCalledWith({ type: 'all', sort: shared });
    },
  );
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
      expect(api.albums.list).toHaveBeenCalledTimes(2);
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
