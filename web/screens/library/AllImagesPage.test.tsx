// "/photos/all" against a fake service facade: paging and thumbnails, stale
// answers after a filter change, failures with "Retry", tiles, and the viewer
// taking photos out of the list.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core';
import { AllImagesPage } from './AllImagesPage';
import type { FileRecord } from './file-record';
import { deferred, photo, photos, renderAt } from './library-test-kit';

const fake = vi.hoisted(() => ({ files: {} as Record<string, ReturnType<typeof vi.fn>> }));
vi.mock('../../core/api/get-service-api', () => ({ getServiceApi: () => ({ files: fake.files }) }));
vi.mock('../../core', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core')>()),
  showToast: vi.fn(),
}));

function page(files: FileRecord[], nextCursor: string | null = null) {
  return Promise.resolve({ files, nextCursor });
}

function serve(listPage: (query: Record<string, unknown>) => Promise<unknown>) {
  fake.files = {
    listPage: vi.fn(listPage),
    thumbnailUrls: vi.fn((ids: string[]) =>
      Promise.resolve(ids.map((id) => ({ id, url: `https://img.test/${id}` }))),
    ),
    previewUrl: vi.fn(() => Promise.resolve({ url: 'https://img.test/preview' })),
    update: vi.fn(() => Promise.resolve({})),
    remove: vi.fn(() => Promise.resolve({ deleted: true })),
  };
  return fake.files;
}

const open = () => renderAt('/photos/all', <AllImagesPage />);

beforeEach(() => {
  fake.files = {};
});

describe('All images', () => {
  it('pages 450 photos as 200, 200 and 50 with one thumbnail request per page', async () => {
    const all = photos(450);
    const api = serve((q) => {
      const from = q.before === undefined ? 0 : Number(q.before);
      const next = from + 200 < all.length ? String(from + 200) : null;
      return page(all.slice(from, from + 200), next);
    });
    open();
    expect(await screen.findByText('200 photos loaded')).toBeInTheDocument();
    expect(api.listPage).toHaveBeenCalledWith({
      scope: 'library',
      type: 'image',
      limit: 200,
      starred: false,
      before: undefined,
    });
    await userEvent.click(screen.getByRole('button', { name: 'Load more' }));
    await screen.findByText('400 photos loaded');
    await userEvent.click(screen.getByRole('button', { name: 'Load more' }));
    await screen.findByText('450 photos loaded');
    // Every photo once, in the service's order, across however the grid is cut up.
    expect(
      screen
        .getAllByRole('button', { name: /^p\d+\.jpg$/ })
        .map((b) => b.getAttribute('aria-label')),
    ).toEqual(all.map((f) => f.name));
    expect(api.listPage?.mock.calls.map(([q]) => (q as { before?: string }).before)).toEqual([
      undefined,
      '200',
      '400',
    ]);
    expect(api.thumbnailUrls?.mock.calls.map(([ids]) => (ids as string[]).length)).toEqual([
      200, 200, 50,
    ]);
    expect(screen.queryByRole('button', { name: 'Load more' })).toBeNull();
    expect(
      screen.getByText(/Photos live in the albums they were uploaded to\./),
    ).toBeInTheDocument();
  });

  it('drops a late "All" answer once "Favorites" was chosen', async () => {
    const late = deferred<unknown>();
    serve((q) => (q.starred === true ? page([photo('fav', { isFavorite: true })]) : late.promise));
    open();
    expect(screen.getByLabelText('Loading photos')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('tab', { name: 'Favorites' }));
    await screen.findByRole('button', { name: 'fav.jpg' });
    await act(async () => {
      late.resolve({ files: photos(3), nextCursor: 'x' });
      await late.promise;
    });
    expect(screen.getAllByRole('button', { name: /\.jpg$/ })).toHaveLength(1);
    expect(screen.queryByRole('button', { name: 'Load more' })).toBeNull();
    expect(screen.getByRole('img', { name: 'Favorite' })).toBeInTheDocument();
  });

  it('shows a failed first load with "Retry", and the empty states of both filters', async () => {
    let fail = true;
    const api = serve(() =>
      fail
        ? Promise.reject(new ApiError(500, { code: 'X', message: 'Disk on fire', traceId: '' }))
        : page([]),
    );
    open();
    const banner = await screen.findByRole('alert');
    expect(banner).toHaveTextContent('Disk on fire');
    expect(screen.queryByText('No photos yet')).toBeNull();
    fail = false;
    await userEvent.click(within(banner).getByRole('button', { name: 'Retry' }));
    expect(await screen.findByText('No photos yet')).toBeInTheDocument();
    expect(
      screen.getByText('Photos you upload anywhere in Lumeno show up here.'),
    ).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Upload photos' })).toHaveAttribute(
      'href',
      '/photos/upload',
    );
    await userEvent.click(screen.getByRole('tab', { name: 'Favorites' }));
    expect(await screen.findByText('No favorites yet')).toBeInTheDocument();
    expect(api.listPage).toHaveBeenCalledTimes(3);
  });

  it('keeps what is loaded when "Load more" fails, and "Retry" starts afresh', async () => {
    let calls = 0;
    const api = serve(() => {
      calls += 1;
      return calls === 2 ? Promise.reject(new Error('')) : page(photos(2), 'c');
    });
    open();
    await screen.findByText('2 photos loaded');
    await userEvent.click(screen.getByRole('button', { name: 'Load more' }));
    const banner = await screen.findByRole('alert');
    expect(banner).toHaveTextContent('Failed to load more');
    expect(screen.getByText('2 photos loaded')).toBeInTheDocument();
    await userEvent.click(within(banner).getByRole('button', { name: 'Retry' }));
    await waitFor(() => {
      expect(screen.queryByRole('alert')).toBeNull();
    });
    expect(api.listPage).toHaveBeenLastCalledWith(expect.objectContaining({ before: undefined }));
  });

  it('shows "…" until a thumbnail is known and "no image" once it fails to load', async () => {
    const api = serve(() => page([photo('a'), photo('b')]));
    api.thumbnailUrls?.mockResolvedValue([{ id: 'a', url: 'https://img.test/a' }]);
    open();
    const a = await screen.findByRole('button', { name: 'a.jpg' });
    const b = screen.getByRole('button', { name: 'b.jpg' });
    const image = await waitFor(() => {
      const found = a.querySelector('img');
      if (found === null) throw new Error('no image yet');
      return found;
    });
    expect(image).toHaveAttribute('loading', 'lazy');
    expect(b).toHaveTextContent('…');
    fireEvent.error(image);
    expect(within(a).getByText('no image')).toBeInTheDocument();
  });

  it('takes a deleted photo out of the list and keeps the viewer on the next one', async () => {
    serve(() => page(photos(3)));
    open();
    await userEvent.click(await screen.findByRole('button', { name: 'p1.jpg' }));
    const viewer = screen.getByRole('dialog', { name: 'p1.jpg' });
    await userEvent.click(within(viewer).getByRole('button', { name: 'Delete' }));
    await userEvent.click(
      within(screen.getByRole('dialog', { name: 'Delete this photo?' })).getByRole('button', {
        name: 'Delete',
      }),
    );
    expect(await screen.findByRole('dialog', { name: 'p2.jpg' })).toBeInTheDocument();
    expect(screen.getByText('2 photos loaded')).toBeInTheDocument();
  });
});
