// The events list and the "New event" dialog against a fake service facade.
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { showToast } from '../../core';
import type { EventSummary } from './event-record';
import { EventsPage } from './EventsPage';
import { refusal, renderRoute } from './events-test-kit';

const fake = vi.hoisted(() => ({ api: {} }));
vi.mock('../../core', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core')>()),
  getServiceApi: () => fake.api,
  showToast: vi.fn(),
}));

function summary(id: string, extra: Partial<EventSummary> = {}): EventSummary {
  return {
    id,
    name: `Event ${id}`,
    coverFileId: null,
    startsAt: null,
    endsAt: null,
    isUpcoming: false,
    albumCount: 2,
    photoCount: 1,
    linkCount: 0,
    updatedAt: new Date().toISOString(),
    ...extra,
  };
}

function serve(answer: (q: string | undefined) => Promise<EventSummary[]>) {
  const events = {
    list: vi.fn(async (query: { q?: string; limit: number }) => ({
      events: await answer(query.q),
    })),
    create: vi.fn((body: Record<string, unknown>) =>
      Promise.resolve({ event: { id: 'new1', name: body.name } }),
    ),
  };
  const files = {
    thumbnailUrls: vi.fn(() => Promise.resolve([{ id: 'c1', url: 'https://cdn.example/c1.jpg' }])),
    uploadIntent: vi.fn<(input: unknown) => Promise<object>>(() =>
      Promise.resolve({
        fileId: 'f9',
        uploadUrl: 'https://storage.example/put',
        headers: { 'Content-Type': 'image/png' },
      }),
    ),
    confirmUpload: vi.fn(() => Promise.resolve({ id: 'f9' })),
  };
  fake.api = { events, files };
  return { events, files };
}

beforeEach(() => {
  vi.mocked(showToast).mockClear();
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe('the events list', () => {
  it('shows the three sections with their cards and asks for covers once', async () => {
    const { events, files } = serve(() =>
      Promise.resolve([
        summary('a', {
          isUpcoming: true,
          startsAt: '2031-01-01T10:00:00Z',
          coverFileId: 'c1',
          linkCount: 2,
        }),
        summary('b', { startsAt: '2020-01-01T10:00:00Z', albumCount: 1, photoCount: 3 }),
        summary('c'),
      ]),
    );
    renderRoute('/events', '/events', <EventsPage />);
    const upcoming = await screen.findByRole('region', { name: 'Upcoming' });
    const card = within(upcoming).getByRole('link', { name: 'Event a, 2 albums, 1 photo' });
    expect(card).toHaveAttribute('href', '/events/a');
    expect(within(card).getByText('Upcoming')).toBeInTheDocument();
    expect(within(card).getByText('2 links')).toBeInTheDocument();
    expect(
      within(screen.getByRole('region', { name: 'Past' })).getByRole('link', {
        name: 'Event b, 1 album, 3 photos',
      }),
    ).toBeInTheDocument();
    expect(screen.getByRole('region', { name: 'No dates set' })).toHaveTextContent('1');
    expect(events.list).toHaveBeenCalledWith({ limit: 100, q: '' });
    await waitFor(() => {
      expect(card.querySelector('img')).toHaveAttribute('src', 'https://cdn.example/c1.jpg');
    });
    expect(files.thumbnailUrls).toHaveBeenCalledTimes(1);
    expect(files.thumbnailUrls).toHaveBeenCalledWith(['c1']);
  });

  it('searches once typing pauses, and offers to clear an empty search', async () => {
    const { events } = serve((q) => Promise.resolve(q === '' ? [summary('a')] : []));
    renderRoute('/events', '/events', <EventsPage />);
    await screen.findByRole('link', { name: /Event a/ });
    await userEvent.type(screen.getByRole('searchbox', { name: 'Search events' }), ' wed ');
    expect(await screen.findByText('No events match your search')).toBeInTheDocument();
    expect(
      screen.getByText(
        'Nothing found for "wed". Try a different name, or clear the search to see everything.',
      ),
    ).toBeInTheDocument();
    expect(events.list.mock.calls.map(([query]) => query.q)).toEqual(['', 'wed']);
    await userEvent.click(screen.getByText('Clear search'));
    expect(await screen.findByRole('link', { name: /Event a/ })).toBeInTheDocument();
  });

  it('shows the empty state, a failure with Retry, and leaves for /login when refused', async () => {
    serve(() => Promise.resolve([]));
    renderRoute('/events', '/events', <EventsPage />);
    expect(await screen.findByText('No events yet')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Create your first event' })).toBeInTheDocument();

    let fail = true;
    serve(() => (fail ? Promise.reject(new Error('')) : Promise.resolve([summary('a')])));
    renderRoute('/events', '/events', <EventsPage />);
    expect(await screen.findByText('Could not load your events.')).toBeInTheDocument();
    fail = false;
    await userEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByRole('link', { name: /Event a/ })).toBeInTheDocument();

    serve(() => Promise.reject(refusal(401, 'UNAUTHORIZED')));
    const router = renderRoute('/events', '/events', <EventsPage />);
    await waitFor(() => {
      expect(router.state.location.pathname).toBe('/login');
    });
  });
});

describe('the new event dialog', () => {
  async function openDialog() {
    renderRoute('/events', '/events', <EventsPage />);
    await screen.findByText('No events yet');
    await userEvent.click(screen.getByRole('button', { name: 'New event' }));
    return screen.getByRole('dialog', { name: 'New event' });
  }

  it('checks the name and the dates before sending anything', async () => {
    const { events } = serve(() => Promise.resolve([]));
    const dialog = await openDialog();
    await userEvent.click(within(dialog).getByRole('button', { name: 'Create event' }));
    expect(within(dialog).getByRole('alert')).toHaveTextContent('Give the event a name.');
    expect(events.create).not.toHaveBeenCalled();
  });

  it('uploads the cover (intent, PUT, confirm), creates the event and opens it', async () => {
    const { events, files } = serve(() => Promise.resolve([]));
    const put = vi.fn(() => Promise.resolve(new Response('', { status: 200 })));
    vi.stubGlobal('fetch', put);
    vi.stubGlobal(
      'URL',
      Object.assign(URL, { createObjectURL: () => 'blob:cover', revokeObjectURL: () => undefined }),
    );
    const dialog = await openDialog();
    await userEvent.type(within(dialog).getByLabelText('Event name'), '  Ana and Tom ');
    await userEvent.type(within(dialog).getByLabelText('Location'), 'Goa');
    const cover = new File(['png'], 'cover.png', { type: 'image/png' });
    const picker = dialog.querySelector('input[type="file"]');
    if (!(picker instanceof HTMLInputElement)) throw new Error('no file picker');
    await userEvent.upload(picker, cover);
    expect(within(dialog).getByRole('button', { name: 'Change image' })).toBeInTheDocument();
    await userEvent.click(within(dialog).getByRole('button', { name: 'Create event' }));
    await waitFor(() => {
      expect(events.create).toHaveBeenCalledWith({
        name: 'Ana and Tom',
        location: 'Goa',
        coverFileId: 'f9',
      });
    });
    expect(files.uploadIntent).toHaveBeenCalledWith({
      filename: 'cover.png',
      mimeType: 'image/png',
      sizeBytes: 3,
    });
    expect(put).toHaveBeenCalledWith('https://storage.example/put', {
      method: 'PUT',
      headers: { 'Content-Type': 'image/png' },
      body: cover,
    });
    expect(files.confirmUpload).toHaveBeenCalledWith('f9');
    expect(showToast).toHaveBeenCalledWith('success', 'Event created');
    expect(await screen.findByText('elsewhere')).toBeInTheDocument();
  });

  it.each([
    [
      'a duplicate is used as it is',
      { fileId: 'f1', uploadUrl: '', headers: {}, duplicateOf: { fileId: 'old' } },
      200,
      null,
    ],
    [
      'no upload address',
      { fileId: 'f1', uploadUrl: '', headers: {} },
      200,
      'The image could not be uploaded.',
    ],
    [
      'a refused PUT',
      { fileId: 'f1', uploadUrl: 'https://s/put', headers: {} },
      403,
      'The image upload failed (403).',
    ],
  ])('cover: %s', async (_, intent, status, problem) => {
    const { events, files } = serve(() => Promise.resolve([]));
    files.uploadIntent.mockResolvedValueOnce(intent);
    vi.stubGlobal(
      'fetch',
      vi.fn(() => Promise.resolve(new Response('no', { status }))),
    );
    vi.stubGlobal(
      'URL',
      Object.assign(URL, { createObjectURL: () => 'blob:cover', revokeObjectURL: () => undefined }),
    );
    const dialog = await openDialog();
    await userEvent.type(within(dialog).getByLabelText('Event name'), 'Shoot');
    const picker = dialog.querySelector('input[type="file"]');
    if (!(picker instanceof HTMLInputElement)) throw new Error('no file picker');
    await userEvent.upload(picker, new File(['x'], 'c.jpg', { type: 'image/jpeg' }));
    await userEvent.click(within(dialog).getByRole('button', { name: 'Create event' }));
    if (problem === null) {
      await waitFor(() => {
        expect(events.create).toHaveBeenCalledWith({ name: 'Shoot', coverFileId: 'old' });
      });
      expect(files.confirmUpload).not.toHaveBeenCalled();
    } else {
      expect(await within(dialog).findByRole('alert')).toHaveTextContent(problem);
      expect(events.create).not.toHaveBeenCalled();
      expect(within(dialog).getByRole('button', { name: 'Create event' })).toBeEnabled();
    }
  });
});
