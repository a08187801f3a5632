// The public event page against a fake service facade and a fake thumbnail
// endpoint: every failure of the page, the password gate, an album's PIN,
// hidden names, downloads, "Load more" and thumbnail batches.
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { refusal, renderRoute } from '../events/events-test-kit';
import type { PublicEvent, PublicFile } from './public-record';
import { PublicEventPage } from './PublicEventPage';

const fake = vi.hoisted(() => ({ api: {} }));
vi.mock('../../core', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core')>()),
  getServiceApi: () => fake.api,
}));

function page(extra: Partial<PublicEvent> = {}): PublicEvent {
  return {
    event: { name: 'Ana and Tom', description: 'By the sea', coverFileId: 'cover' },
    albums: [
      { albumId: 'a1', name: 'Ceremony', coverFileId: 'c1', photoCount: 1 },
      { albumId: 'a2', name: 'Party', coverFileId: null, photoCount: 250, state: 'locked' },
    ],
    requiresPassword: false,
    ...extra,
  };
}

function files(from: number, count: number, extra: Partial<PublicFile> = {}): PublicFile[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `f${String(from + i)}`,
    name: `IMG_${String(from + i)}.jpg`,
    hiddenName: false,
    sizeBytes: 1536,
    canDownload: true,
    ...extra,
  }));
}

function serve(answer: () => Promise<PublicEvent>) {
  const events = {
    publicPage: vi.fn(answer),
    publicUnlock: vi.fn(() => Promise.resolve({ unlocked: true, grant: 'g1' })),
    publicAlbumFiles: vi.fn<
      (
        slug: string,
        album: string,
        query: { before?: string; albumPin?: string },
        options?: unknown,
      ) => Promise<{ data: PublicFile[]; meta: { nextCursor: string | null; restricted: boolean } }>
    >(() => Promise.resolve({ data: files(0, 2), meta: { nextCursor: null, restricted: false } })),
    publicDownload: vi.fn(() => Promise.resolve({ downloadUrl: 'https://storage.example/f0' })),
  };
  fake.api = { events };
  return events;
}

const thumbnailCalls: { ids: string[]; headers: Record<string, string> }[] = [];

beforeEach(() => {
  thumbnailCalls.length = 0;
  vi.stubGlobal(
    'fetch',
    vi.fn((_url: string, init: RequestInit) => {
      const { ids } = JSON.parse(init.body as string) as { ids: string[] };
      thumbnailCalls.push({ ids, headers: init.headers as Record<string, string> });
      const data = ids
        .filter((id) => id !== 'f1')
        .map((id) => ({ id, url: `https://cdn.example/${id}.jpg` }));
      return Promise.resolve(new Response(JSON.stringify({ success: true, data })));
    }),
  );
});
afterEach(() => {
  vi.unstubAllGlobals();
});

function open() {
  return renderRoute('/e/:slug', '/e/slug1', <PublicEventPage />);
}

describe('failures of the page', () => {
  it.each([
    [refusal(404, 'NOT_FOUND', 'x'), 'This event link is invalid, revoked, or expired.'],
    [refusal(410, 'LINK_REVOKED', 'x'), 'This event link is invalid, revoked, or expired.'],
    [refusal(403, 'ANON_VIEW_DISABLED', 'x'), 'This event is not available for public viewing.'],
    [refusal(500, 'INTERNAL_ERROR', 'Database away'), 'Database away'],
    [new Error(''), 'Could not load this event.'],
  ])('%s shows only "%s", without sending anyone to sign in', async (failure, text) => {
    serve(() => Promise.reject(failure));
    const router = open();
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(screen.queryByRole('list')).not.toBeInTheDocument();
    expect(router.state.location.pathname).toBe('/e/slug1');
  });
});

describe('the password gate', () => {
  it('shows no album or thumbnail until unlocked, then reads the page with the grant', async () => {
    const events = serve(() => Promise.resolve(page({ requiresPassword: true, albums: [] })));
    open();
    const gate = await screen.findByRole('form', { name: 'This event is password protected' });
    expect(screen.queryByText('Ceremony')).not.toBeInTheDocument();
    events.publicUnlock.mockRejectedValueOnce(refusal(400, 'INVALID_PASSWORD', ''));
    await userEvent.type(within(gate).getByPlaceholderText('Enter password'), 'wrong');
    await userEvent.click(within(gate).getByRole('button', { name: 'Unlock' }));
    expect(await within(gate).findByRole('alert')).toHaveTextContent('Incorrect password');

    events.publicPage.mockImplementation(() => Promise.resolve(page()));
    await userEvent.clear(within(gate).getByPlaceholderText('Enter password'));
    await userEvent.type(within(gate).getByPlaceholderText('Enter password'), 'sea');
    await userEvent.click(within(gate).getByRole('button', { name: 'Unlock' }));
    expect(await screen.findByText('Ceremony')).toBeInTheDocument();
    expect(events.publicUnlock).toHaveBeenLastCalledWith('slug1', 'sea');
    expect(events.publicPage).toHaveBeenLastCalledWith('slug1', {
      headers: { 'x-unlock-grant': 'g1' },
    });
    // The covers in one batch; the event's cover once more, for its preview.
    await waitFor(() => {
      expect(thumbnailCalls.map((c) => c.ids)).toEqual([['cover', 'c1'], ['cover']]);
    });
    expect(thumbnailCalls[0]).toEqual({
      ids: ['cover', 'c1'],
      headers: {
        Accept: 'application/json',
        'Content-Type': 'application/json',
        'x-unlock-grant': 'g1',
      },
    });
  });
});

describe('albums', () => {
  it('shows the cards with their states, and an empty event', async () => {
    serve(() => Promise.resolve(page()));
    open();
    const party = await screen.findByRole('button', { name: /Party/ });
    expect(party).toHaveTextContent('250 photos');
    expect(party).toHaveTextContent('PIN required');
    expect(screen.getByRole('button', { name: /Ceremony/ })).toHaveTextContent('1 photo');

    serve(() => Promise.resolve(page({ albums: [] })));
    open();
    expect(await screen.findByText('This event has no albums to show yet.')).toBeInTheDocument();
  });

  it('asks for a locked album PIN, shows a wrong PIN with the form again, then the files', async () => {
    const events = serve(() => Promise.resolve(page()));
    events.publicAlbumFiles.mockImplementation((_s, _a, query) =>
      query.albumPin === '4321'
        ? Promise.resolve({
            data: [
              ...files(0, 1),
              ...files(1, 1, { name: '', hiddenName: true, canDownload: false }),
            ],
            meta: { nextCursor: null, restricted: false },
          })
        : query.albumPin === '9999'
          ? Promise.reject(refusal(429, 'RATE_LIMITED', 'Too many attempts. Wait a while.'))
          : Promise.reject(
              refusal(
                403,
                'ALBUM_PIN_REQUIRED',
                query.albumPin === undefined ? 'Locked.' : 'That PIN is not right. Try again.',
              ),
            ),
    );
    const opened = vi.fn();
    vi.stubGlobal('open', opened);
    open();
    await userEvent.click(await screen.findByRole('button', { name: /Party/ }));
    const album = screen.getByRole('region', { name: 'Party' });
    expect(
      await within(album).findByText('This album is locked. Enter its PIN to view it.'),
    ).toBeInTheDocument();
    expect(within(album).queryByRole('alert')).not.toBeInTheDocument();
    await userEvent.type(within(album).getByLabelText('Album PIN'), '1111');
    await userEvent.click(within(album).getByRole('button', { name: 'Unlock album' }));
    expect(await within(album).findByRole('alert')).toHaveTextContent(
      'That PIN is not right. Try again.',
    );
    // Past the limit of guesses the form stays, saying why the PIN is refused.
    await userEvent.clear(within(album).getByLabelText('Album PIN'));
    await userEvent.type(within(album).getByLabelText('Album PIN'), '9999');
    await userEvent.click(within(album).getByRole('button', { name: 'Unlock album' }));
    expect(await within(album).findByRole('alert')).toHaveTextContent(
      'Too many attempts. Wait a while.',
    );
    await userEvent.clear(within(album).getByLabelText('Album PIN'));
    await userEvent.type(within(album).getByLabelText('Album PIN'), '4321');
    await userEvent.click(within(album).getByRole('button', { name: 'Unlock album' }));

    expect(await within(album).findByText('IMG_0.jpg')).toBeInTheDocument();
    expect(within(album).getByText('Hidden file name')).toBeInTheDocument();
    expect(within(album).getAllByText('1.5 KB')).toHaveLength(2);
    expect(within(album).getAllByRole('button', { name: 'Download' })).toHaveLength(1);
    // The hidden name's picture is not described; the other one is named.
    await waitFor(() => {
      expect(within(album).getByRole('img', { name: 'IMG_0.jpg' })).toHaveAttribute(
        'src',
        'https://cdn.example/f0.jpg',
      );
    });
    expect(thumbnailCalls.at(-1)?.headers['x-album-pin']).toBe('4321');

    await userEvent.click(within(album).getByRole('button', { name: 'Download' }));
    expect(events.publicDownload).toHaveBeenCalledWith('slug1', 'a2', 'f0', '4321', undefined);
    expect(opened).toHaveBeenCalledWith(
      'https://storage.example/f0',
      '_blank',
      'noopener,noreferrer',
    );

    events.publicDownload.mockRejectedValueOnce(
      refusal(403, 'FORBIDDEN', 'Downloads are off for this album.'),
    );
    await userEvent.click(within(album).getByRole('button', { name: 'Download' }));
    expect(await within(album).findByRole('alert')).toHaveTextContent(
      'Downloads are off for this album.',
    );
    expect(within(album).getByText('IMG_0.jpg')).toBeInTheDocument();

    // The PIN is held for this album until another album opens.
    const reopen = async (name: RegExp) => {
      const close = screen.queryByRole('button', { name: 'Close' });
      if (close !== null) await userEvent.click(close);
      await userEvent.click(screen.getByRole('button', { name }));
    };
    await reopen(/Party/);
    expect(await screen.findByText('IMG_0.jpg')).toBeInTheDocument();
    await reopen(/Ceremony/);
    await reopen(/Party/);
    expect(
      await screen.findByText('This album is locked. Enter its PIN to view it.'),
    ).toBeInTheDocument();
  });

  it('shows restricted and empty albums and other failures in place', async () => {
    const events = serve(() => Promise.resolve(page()));
    events.publicAlbumFiles
      .mockResolvedValueOnce({ data: [], meta: { nextCursor: null, restricted: true } })
      .mockResolvedValueOnce({ data: [], meta: { nextCursor: null, restricted: false } })
      .mockRejectedValueOnce(new Error(''));
    open();
    const card = await screen.findByRole('button', { name: /Ceremony/ });
    const texts = [
      'These photos are restricted to the people in them.',
      'This album has no photos yet.',
      'Could not load this album.',
    ];
    for (const text of texts) {
      const close = screen.queryByRole('button', { name: 'Close' });
      if (close !== null) await userEvent.click(close);
      await userEvent.click(card);
      expect(await screen.findByText(text)).toBeInTheDocument();
    }
  });

  it('loads past the first 100 with the same PIN, and asks for thumbnails 200 at a time', async () => {
    const events = serve(() => Promise.resolve(page()));
    events.publicAlbumFiles.mockImplementation((_s, _a, query) =>
      Promise.resolve(
        query.before === undefined
          ? { data: files(0, 250), meta: { nextCursor: '250', restricted: false } }
          : { data: files(250, 3), meta: { nextCursor: null, restricted: false } },
      ),
    );
    open();
    await userEvent.click(await screen.findByRole('button', { name: /Ceremony/ }));
    await screen.findByText('IMG_249.jpg');
    await waitFor(() => {
      expect(thumbnailCalls.map((c) => c.ids.length)).toEqual([2, 1, 200, 50]);
    });
    // f1 had no thumbnail: the generic picture, not a placeholder.
    expect(screen.queryByRole('img', { name: 'IMG_1.jpg' })).not.toBeInTheDocument();

    events.publicAlbumFiles.mockRejectedValueOnce(new Error(''));
    await userEvent.click(screen.getByRole('button', { name: 'Load more' }));
    expect(await screen.findByText('Could not load more photos.')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Load more' }));
    expect(await screen.findByText('IMG_252.jpg')).toBeInTheDocument();
    expect(events.publicAlbumFiles).toHaveBeenLastCalledWith(
      'slug1',
      'a1',
      { limit: 100, before: '250', albumPin: undefined },
      undefined,
    );
    expect(screen.queryByRole('button', { name: 'Load more' })).not.toBeInTheDocument();
    expect(screen.getAllByRole('listitem').length).toBeGreaterThanOrEqual(253);
  });
});

describe('the frame', () => {
  it('has the brand link and the footer', async () => {
    serve(() => Promise.resolve(page()));
    open();
    await screen.findByText('Ceremony');
    expect(screen.getByRole('contentinfo')).toHaveTextContent(
      'Shared with you from Lumeno by Quarndale',
    );
    expect(screen.getByRole('contentinfo')).toHaveTextContent('Protected link');
    expect(screen.getByRole('link', { name: 'Lumeno' })).toHaveAttribute('target', '_blank');
  });
});
