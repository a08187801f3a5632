// The album list against a fake service facade: sort reloads, the ways
// "New album" opens, card menus, favourites, bulk delete and load failures.
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, emitWindowEvent, showToast, WINDOW_EVENTS } from '../../core';
import { renderAt } from '../library/library-test-kit';
import type { AlbumRecord } from './album-record';
import { AlbumsPage } from './AlbumsPage';
import { albumRecord } from './albums-test-kit';

const fake = vi.hoisted(() => ({
  api: {} as Record<string, Record<string, ReturnType<typeof vi.fn>>>,
}));
vi.mock('../../core/api/get-service-api', () => ({ getServiceApi: () => fake.api }));
vi.mock('../../core', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core')>()),
  showToast: vi.fn(),
}));

function serve(albums: AlbumRecord[] | (() => Promise<unknown>)) {
  fake.api = {
    albums: {
      list: vi.fn(
        typeof albums === 'function'
          ? albums
          : () => Promise.resolve({ albums: structuredClone(albums), nextCursor: null }),
      ),
      listTags: vi.fn(() => Promise.resolve([{ name: 'beach', count: 1 }])),
      update: vi.fn(() => Promise.resolve({})),
      delete: vi.fn(() => Promise.resolve({ deleted: true })),
      leave: vi.fn(() => Promise.resolve({ left: true })),
      create: vi.fn(),
    },
    auth: { profile: vi.fn(() => Promise.resolve({ id: 'me', name: 'Me', email: 'me@x.test' })) },
    files: { thumbnailUrl: vi.fn(() => Promise.resolve({ url: null })) },
  };
  return fake.api;
}

const card = (name: string) => {
  const found = screen.getByRole('heading', { name }).closest('article');
  if (found === null) throw new Error(`no card ${name}`);
  return found;
};

beforeEach(() => {
  vi.mocked(showToast).mockClear();
});

describe('album list', () => {
  it('loads by the chosen sort, and a new sort asks the service again', async () => {
    const api = serve([albumRecord('a')]);
    renderAt('/photos/albums', <AlbumsPage />);
    expect(await screen.findByRole('link', { name: 'Album a, 2 photos' })).toHaveAttribute(
      'href',
      '/photos/albums/a',
    );
    expect(api.albums?.list).toHaveBeenLastCalledWith({ sort: 'updatedAt:desc', limit: 200 });
    await userEvent.click(screen.getByRole('button', { name: 'Sort by: Updated' }));
    await userEvent.click(screen.getByRole('menuitem', { name: 'A-Z' }));
    await waitFor(() => {
      expect(api.albums?.list).toHaveBeenLastCalledWith({ sort: 'name:asc', limit: 200 });
    });
    expect(screen.getByRole('button', { name: 'Sort by: A-Z' })).toBeInTheDocument();
  });

  it('filters what it loaded, says when nothing matches, and clears', async () => {
    serve([
      albumRecord('a', { name: 'Beach', tags: ['beach'] }),
      albumRecord('b', { name: 'City', visibility: 'private' }),
    ]);
    renderAt('/photos/albums', <AlbumsPage />);
    await screen.findByRole('heading', { name: 'Beach' });
    await userEvent.click(screen.getByRole('button', { name: 'beach (1)' }));
    expect(screen.queryByRole('heading', { name: 'City' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'All tags' }));
    await userEvent.click(screen.getByRole('button', { name: 'Visibility: All' }));
    await userEvent.click(screen.getByRole('menuitem', { name: 'Private' }));
    expect(screen.queryByRole('heading', { name: 'Beach' })).toBeNull();
    await userEvent.type(screen.getByRole('searchbox', { name: 'Search albums' }), 'zzz');
    expect(screen.getByText('No albums match your search')).toBeInTheDocument();
    const [clear] = screen.getAllByRole('button', { name: 'Clear filters' });
    if (clear === undefined) throw new Error('no "Clear filters"');
    await userEvent.click(clear);
    expect(screen.getByRole('heading', { name: 'City' })).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Beach' })).toBeInTheDocument();
  });

  it('opens "New album" from ?new=1 (leaving the address) and from the window event', async () => {
    serve([]);
    const router = renderAt('/photos/albums?new=1', <AlbumsPage />, '/photos/albums');
    expect(await screen.findByRole('dialog', { name: 'New album' })).toBeInTheDocument();
    await waitFor(() => {
      expect(router.state.location.search).toBe('');
    });
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(await screen.findByText('No albums yet')).toBeInTheDocument();
    act(() => {
      emitWindowEvent(WINDOW_EVENTS.newAlbum);
    });
    expect(screen.getByRole('dialog', { name: 'New album' })).toBeInTheDocument();
  });

  it("offers the owner's changes on the caller's own albums and only leaving on others'", async () => {
    const api = serve([
      albumRecord('mine', { name: 'Mine' }),
      albumRecord('theirs', { name: 'Theirs', ownerId: 'someone' }),
    ]);
    renderAt('/photos/albums', <AlbumsPage />);
    await screen.findByRole('heading', { name: 'Mine' });
    const entries = async (name: string) => {
      await userEvent.click(within(card(name)).getByRole('button', { name: 'Item actions' }));
      const labels = screen.getAllByRole('menuitem').map((m) => m.textContent);
      await userEvent.keyboard('{Escape}');
      return labels;
    };
    await waitFor(async () => {
      expect(await entries('Mine')).toEqual([
        'Rename',
        'Add description',
        'Make private',
        'Album settings',
        'Delete',
      ]);
    });
    expect(await entries('Theirs')).toEqual(['Leave album']);
    await userEvent.click(within(card('Theirs')).getByRole('button', { name: 'Item actions' }));
    await userEvent.click(screen.getByRole('menuitem', { name: 'Leave album' }));
    const ask = screen.getByRole('dialog', { name: 'Leave album' });
    expect(ask).toHaveTextContent('Leave "Theirs"? You will lose access to its photos.');
    await userEvent.click(within(ask).getByRole('button', { name: 'Leave' }));
    expect(api.albums?.leave).toHaveBeenCalledWith('theirs');
  });

  it('flips a favourite at once and back with a banner when the service refuses', async () => {
    const api = serve([albumRecord('a')]);
    api.albums?.update?.mockRejectedValue({});
    renderAt('/photos/albums', <AlbumsPage />);
    await userEvent.click(await screen.findByRole('button', { name: 'Add Album a to favorites' }));
    expect(api.albums?.update).toHaveBeenCalledWith('a', { isFavorite: true });
    expect(await screen.findByRole('alert')).toHaveTextContent('Favorite update failed');
    expect(screen.getByRole('button', { name: 'Add Album a to favorites' })).toHaveAttribute(
      'aria-pressed',
      'false',
    );
  });

  it('deletes the selected albums one by one and counts what worked', async () => {
    const api = serve([albumRecord('a'), albumRecord('b'), albumRecord('c')]);
    api.albums?.delete
      ?.mockResolvedValueOnce({})
      .mockRejectedValueOnce(new Error('no'))
      .mockResolvedValueOnce({});
    renderAt('/photos/albums', <AlbumsPage />);
    await screen.findByRole('heading', { name: 'Album a' });
    await userEvent.click(screen.getByRole('checkbox', { name: 'Select all' }));
    expect(screen.getByText('3 selected')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Delete' }));
    const confirm = screen.getByRole('dialog', { name: 'Delete 3 albums?' });
    await userEvent.click(within(confirm).getByRole('button', { name: 'Delete albums' }));
    await waitFor(() => {
      expect(showToast).toHaveBeenCalledWith('error', 'Deleted 2 of 3 albums');
    });
    expect(api.albums?.delete?.mock.calls.map(([id]) => id as string)).toEqual(['a', 'b', 'c']);
    expect(screen.queryByText('3 selected')).toBeNull();
  });

  it('sends a refused session to "/login" and shows other failures in a banner', async () => {
    serve(() =>
      Promise.reject(new ApiError(401, { code: 'UNAUTHORIZED', message: 'Ended', traceId: '' })),
    );
    const router = renderAt('/photos/albums', <AlbumsPage />);
    await waitFor(() => {
      expect(router.state.location.pathname).toBe('/login');
    });
    serve(() => Promise.reject(new Error('')));
    renderAt('/photos/albums', <AlbumsPage />);
    expect(await screen.findByText('Failed to load albums')).toBeInTheDocument();
  });
});
