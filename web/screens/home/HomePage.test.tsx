// The home screen against a fake service: the compact count rule, the
// figures, each section on its own (a failure hides nothing else), and the
// recent media opening the viewer.
import { screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core';
import type { AlbumRecord } from '../albums/album-record';
import { renderScreens } from '../auth/auth-test-kit';
import { compactCount, greetingName } from './home-figures';
import { HomePage } from './HomePage';

const fake = vi.hoisted(() => ({ api: {} }));
vi.mock('../../core/api/get-service-api', () => ({
  getServiceApi: () => fake.api,
  installApiFactory: () => undefined,
}));

const DAY = 86_400_000;
const ago = (days: number) => new Date(Date.now() - days * DAY).toISOString();

function album(id: string, extra: Partial<AlbumRecord> = {}): AlbumRecord {
  return {
    id,
    name: `Album ${id}`,
    description: null,
    visibility: 'private',
    isFavorite: false,
    photoCount: 0,
    coverFileId: null,
    createdAt: ago(10),
    updatedAt: ago(1.5),
    ownerId: 'me',
    pinRequired: false,
    isShared: false,
    ...extra,
  };
}

const down = () => Promise.reject(new ApiError(500, { code: 'X', message: '', traceId: '' }));

function serve(overrides: Record<string, () => Promise<unknown>> = {}) {
  const calls = {
    profile: vi.fn(
      () =>
        overrides.profile?.() ??
        Promise.resolve({
          name: 'Ada Lovelace',
          storage: { usedBytes: 1_572_864, quotaBytes: 10_737_418_240 },
        }),
    ),
    stats: vi.fn(
      () => overrides.stats?.() ?? Promise.resolve({ events: { total: 2, upcoming: 1 } }),
    ),
    albums: vi.fn(
      () =>
        overrides.albums?.() ??
        Promise.resolve({
          albums: [
            album('u1', {
              createdAt: ago(30),
              photoCount: 12_000,
              isShared: true,
              coverFileId: 'c1',
            }),
            album('u2', { createdAt: ago(2), photoCount: 345 }),
            album('u3', { createdAt: ago(20) }),
            album('u4', { createdAt: ago(5) }),
            album('u5', { createdAt: ago(1), updatedAt: ago(9) }),
          ],
        }),
    ),
    events: vi.fn(
      () =>
        overrides.events?.() ??
        Promise.resolve({
          events: [
            {
              id: 'e1',
              name: 'Harbour wedding',
              coverFileId: null,
              startsAt: null,
              endsAt: null,
              isUpcoming: true,
              albumCount: 2,
              photoCount: 40,
              linkCount: 0,
              updatedAt: ago(1),
            },
          ],
        }),
    ),
    files: vi.fn(
      () =>
        overrides.files?.() ??
        Promise.resolve({
          files: [
            {
              id: 'f1',
              name: 'dance.jpg',
              sizeBytes: 10,
              mimeType: 'image/jpeg',
              isFavorite: false,
            },
            {
              id: 'f2',
              name: 'toast.mp4',
              sizeBytes: 10,
              mimeType: 'video/mp4',
              isFavorite: false,
            },
          ],
        }),
    ),
    thumbnailUrls: vi.fn((ids: string[]) =>
      Promise.resolve(ids.map((id) => ({ id, url: `https://img/${id}` }))),
    ),
    previewUrl: vi.fn(() => Promise.resolve({ url: 'https://img/preview' })),
    update: vi.fn(() => Promise.resolve({})),
    sharedWithMe: vi.fn(
      () =>
        overrides.sharedWithMe?.() ??
        Promise.resolve([
          { id: 's1', type: 'album', name: 'Their trip', sharedBy: 'Bo' },
          { id: 's2', type: 'album', name: 'Their party', sharedBy: 'Bo' },
          { id: 'f9', type: 'folder', name: 'Not an album', sharedBy: 'Bo' },
        ]),
    ),
  };
  fake.api = {
    sharing: { sharedWithMe: calls.sharedWithMe },
    auth: { profile: calls.profile, stats: calls.stats },
    albums: { list: calls.albums },
    events: { list: calls.events },
    files: {
      listPage: calls.files,
      thumbnailUrls: calls.thumbnailUrls,
      previewUrl: calls.previewUrl,
      update: calls.update,
    },
  };
  return calls;
}

function open() {
  return renderScreens('/photos', { '/photos': <HomePage /> });
}

function figure(label: string): HTMLElement {
  const card = screen.getByText(label).parentElement;
  if (card === null) throw new Error(`no figure ${label}`);
  return card;
}

/** The main column's section of that name (the side panel may share it). */
function section(name: string): HTMLElement {
  const [first] = screen.getAllByRole('region', { name });
  if (first === undefined) throw new Error(`no section ${name}`);
  return first;
}

beforeEach(() => {
  vi.clearAllMocks();
});

describe('compact counts', () => {
  it.each([
    [999, '999'],
    [1_000, '1.0K'],
    [9_876, '9.9K'],
    [9_960, '10K'],
    [12_345, '12K'],
    [999_999, '1.0M'],
    [1_500_000, '1.5M'],
  ])('%i → %s', (n, text) => {
    expect(compactCount(n)).toBe(text);
  });

  it('greets by the first word of the name', () => {
    expect(greetingName('  Ada  Lovelace ')).toBe('Ada');
    expect(greetingName(null)).toBe('there');
  });
});

describe('the home screen', () => {
  it('shows the figures, events, albums and recent media', async () => {
    const calls = serve();
    open();
    expect(await screen.findByText('Welcome back, Ada!')).toBeInTheDocument();
    await waitFor(() => {
      expect(within(figure('Photos & Videos')).getByText('12K')).toBeInTheDocument();
    });
    expect(figure('Photos & Videos')).toHaveTextContent('across 5 albums');
    expect(figure('Total Events')).toHaveTextContent('2');
    expect(figure('Total Events')).toHaveTextContent('1 upcoming');
    // What others shared in, not the album u1 the user shared out.
    expect(figure('Shared With You')).toHaveTextContent('2albums shared with you');
    expect(figure('Storage Used')).toHaveTextContent('1.5 MBof 10.0 GB quota');
    expect(calls.albums).toHaveBeenCalledWith({ sort: 'updatedAt:desc', limit: 100 });
    expect(calls.events).toHaveBeenCalledWith({ limit: 3 });
    expect(calls.files).toHaveBeenCalledWith({ recent: true, limit: 8 });

    expect(
      within(section('Your latest events')).getByRole('link', {
        name: 'Harbour wedding, 2 albums, 40 photos',
      }),
    ).toBeInTheDocument();

    // The four most recently made, newest first; the side panel the four most recently updated.
    const cards = within(section('Recent Albums')).getAllByRole('link', { name: /^Album / });
    expect(cards.map((c) => c.getAttribute('href'))).toEqual([
      '/photos/albums/u5',
      '/photos/albums/u2',
      '/photos/albums/u4',
      '/photos/albums/u3',
    ]);
    const side = screen.getByRole('complementary', { name: 'Shortcuts' });
    expect(
      within(side)
        .getAllByRole('link', { name: /^Album / })
        .map((l) => l.getAttribute('href')),
    ).toEqual(['/photos/albums/u1', '/photos/albums/u2', '/photos/albums/u3', '/photos/albums/u4']);
    expect(within(side).getByText('12000 photos · updated yesterday')).toBeInTheDocument();

    const media = section('Recent Photos & Videos');
    await waitFor(() => {
      expect(media.querySelectorAll('img[src^="https://img/f"]')).toHaveLength(2);
    });
    expect(within(media).getByText('Video')).toBeInTheDocument();
    // One request for the recent files, one for the covers of every album shown.
    expect(calls.thumbnailUrls.mock.calls.map(([ids]) => ids)).toEqual(
      expect.arrayContaining([['f1', 'f2'], ['c1']]),
    );
  });

  it('keeps every other section when one fails, and retries it', async () => {
    const calls = serve({ events: down, albums: down });
    open();
    const events = section('Your latest events');
    expect(await within(events).findByRole('alert')).toHaveTextContent(
      'Failed to load your events',
    );
    expect(await within(section('Recent Albums')).findByRole('alert')).toHaveTextContent(
      'Failed to load your albums',
    );
    expect(await screen.findByRole('button', { name: 'toast.mp4' })).toBeInTheDocument();
    expect(within(figure('Photos & Videos')).getByText('Loading')).toBeInTheDocument();
    expect(figure('Total Events')).toHaveTextContent('1 upcoming');

    calls.events.mockResolvedValueOnce({ events: [] });
    within(events).getByRole('button', { name: 'Retry' }).click();
    expect(await within(events).findByText('Your first event starts here.')).toBeInTheDocument();
  });

  it('shows the empty states, and no storage figure without a quota', async () => {
    serve({
      profile: () => Promise.resolve({ name: '', storage: { usedBytes: 5, quotaBytes: 0 } }),
      albums: () => Promise.resolve({ albums: [] }),
      events: () => Promise.resolve({ events: [] }),
      files: () => Promise.resolve({ files: [] }),
    });
    open();
    expect(await screen.findByText('Your first album starts here.')).toBeInTheDocument();
    expect(await screen.findByText('Your memories will appear here.')).toBeInTheDocument();
    expect(screen.getByText('No albums yet.')).toBeInTheDocument();
    expect(screen.getByText('Welcome back, there!')).toBeInTheDocument();
    expect(figure('Photos & Videos')).toHaveTextContent('across 0 albums');
    expect(within(figure('Storage Used')).getByText('Loading')).toBeInTheDocument();
  });

  it('opens the viewer over the recent files, and its favourite marks the tile', async () => {
    const calls = serve();
    const user = open();
    await user.click(await screen.findByRole('button', { name: 'dance.jpg' }));
    await user.click(await screen.findByRole('button', { name: 'Add to favorites' }));
    expect(calls.update.mock.calls[0]?.slice(0, 2)).toEqual(['f1', { isFavorite: true }]);
    await user.click(screen.getByRole('button', { name: 'Close viewer' }));
    expect(
      within(screen.getByRole('button', { name: 'dance.jpg' })).getByRole('img', {
        name: 'Favorite',
      }),
    ).toBeInTheDocument();
  });
});
