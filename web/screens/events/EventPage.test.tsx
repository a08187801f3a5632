// The event screen against a fake service facade: its load states, album
// order, "Add albums" with collected failures, links, rule defaults, deletion.
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { showToast } from '../../core';
import type { EventAlbum, EventDetail, EventLink } from './event-record';
import { EventPage } from './EventPage';
import { nth, refusal, renderRoute } from './events-test-kit';

const fake = vi.hoisted(() => ({ api: {} }));
vi.mock('../../core', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core')>()),
  getServiceApi: () => fake.api,
  showToast: vi.fn(),
}));

function album(albumId: string, extra: Partial<EventAlbum> = {}): EventAlbum {
  return {
    albumId,
    name: `Album ${albumId}`,
    coverFileId: null,
    photoCount: 4,
    pinRequired: false,
    linkExcluded: false,
    ...extra,
  };
}

function detail(albums: EventAlbum[]): EventDetail {
  return {
    event: {
      id: 'e1',
      name: 'Ana and Tom',
      description: 'By the sea',
      eventType: null,
      location: 'Goa',
      startsAt: null,
      endsAt: null,
      coverFileId: null,
      updatedAt: new Date().toISOString(),
    },
    albums,
    ruleDefaults: {
      photoVisibility: null,
      allowAnonView: null,
      viewPlatform: null,
      hideFileNames: true,
      allowDownload: null,
    },
  };
}

const LIVE: EventLink = {
  id: 'l1',
  url: '/e/slug1',
  scope: 'all',
  selectedAlbums: [],
  permission: 'view_download',
  passwordSet: true,
  accessCount: 3,
  revokedAt: null,
};

function serve(albums: EventAlbum[], links: EventLink[] = []) {
  const ok = () => Promise.resolve({});
  const events = {
    get: vi.fn(() => Promise.resolve(detail(albums))),
    listLinks: vi.fn(() => Promise.resolve({ links })),
    reorder: vi.fn(ok),
    updateAssociation: vi.fn(ok),
    detachAlbum: vi.fn(ok),
    attachAlbum: vi.fn<(eventId: string, albumId: string) => Promise<object>>(ok),
    update: vi.fn(ok),
    createLink: vi.fn(() => Promise.resolve({ link: { ...LIVE, id: 'l2', url: '/e/new' } })),
    revokeLink: vi.fn(ok),
    delete: vi.fn(ok),
  };
  fake.api = {
    events,
    files: { thumbnailUrls: vi.fn(() => Promise.resolve([])) },
    albums: {
      list: vi.fn(() =>
        Promise.resolve({
          albums: [
            { id: 'a', name: 'Album a', photoCount: 4 },
            { id: 'x', name: 'Beach', photoCount: 1 },
            { id: 'y', name: 'Dinner', photoCount: 2 },
            { id: 'z', name: 'Dance', photoCount: 0 },
          ],
        }),
      ),
    },
  };
  return events;
}

function open() {
  return renderRoute('/events/:id', '/events/e1', <EventPage />);
}

beforeEach(() => {
  vi.mocked(showToast).mockClear();
});

describe('loading the event', () => {
  it('shows "Event not found" for a 404 and the message with Retry otherwise', async () => {
    const events = serve([]);
    events.get.mockRejectedValueOnce(refusal(404, 'NOT_FOUND', 'Event not found.'));
    open();
    expect(screen.getByText('Loading event...')).toBeInTheDocument();
    expect(await screen.findByText('Event not found')).toBeInTheDocument();
    expect(
      screen.getByText('This event does not exist, or it belongs to another account.'),
    ).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Back to events' })).toHaveAttribute('href', '/events');

    events.get.mockRejectedValueOnce(refusal(500, 'INTERNAL_ERROR', 'Database away'));
    open();
    expect(await screen.findByText('Database away')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByRole('heading', { name: 'Ana and Tom' })).toBeInTheDocument();
  });

  it('shows the header, its link copy and the guarded delete', async () => {
    serve(
      [album('a'), album('b', { pinRequired: true })],
      [{ ...LIVE, id: 'old', revokedAt: '2031-01-01T00:00:00Z' }, LIVE],
    );
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    open();
    expect(await screen.findByText('2 albums, 1 link')).toBeInTheDocument();
    expect(screen.getByText('4 photos · PIN')).toBeInTheDocument();
    for (const button of screen.getAllByRole('button', { name: 'Delete event' })) {
      expect(button).toBeDisabled();
      expect(button).toHaveAttribute('title', 'Remove or delete the 2 albums first');
    }
    expect(screen.getByText('Remove or delete the 2 albums first.')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Links (1 live)' })).toBeInTheDocument();
    expect(
      screen.getByText('All albums · view and download · password · 3 opens · revoked'),
    ).toBeInTheDocument();
    await userEvent.click(
      within(screen.getByRole('banner')).getByRole('button', { name: 'Copy link' }),
    );
    expect(writeText).toHaveBeenCalledWith(`${window.location.origin}/e/slug1`);
    expect(showToast).toHaveBeenCalledWith('success', 'Link copied');
  });
});

describe('albums', () => {
  it('moves an album by sending the whole new order, then reloads', async () => {
    const events = serve([album('a'), album('b'), album('c')]);
    open();
    const earlier = await screen.findAllByRole('button', { name: 'Move earlier' });
    expect(nth(earlier, 0)).toBeDisabled();
    expect(nth(screen.getAllByRole('button', { name: 'Move later' }), 2)).toBeDisabled();
    await userEvent.click(nth(earlier, 1));
    expect(events.reorder).toHaveBeenCalledWith('e1', ['b', 'a', 'c']);
    await waitFor(() => {
      expect(events.get).toHaveBeenCalledTimes(2);
    });
    events.updateAssociation.mockRejectedValueOnce(new Error('Not yours'));
    await userEvent.click(screen.getByRole('button', { name: 'Exclude Album b from event links' }));
    expect(events.updateAssociation).toHaveBeenCalledWith('e1', 'b', { linkExcluded: true });
    await waitFor(() => {
      expect(showToast).toHaveBeenCalledWith('error', 'Could not update the album', 'Not yours');
    });
  });

  it('adds the chosen albums one by one and reports the one that failed', async () => {
    const events = serve([album('a')]);
    events.attachAlbum.mockImplementation((_id: string, albumId: string) =>
      albumId === 'y'
        ? Promise.reject(refusal(409, 'ALBUM_ALREADY_IN_EVENT', 'x'))
        : Promise.resolve({}),
    );
    open();
    await userEvent.click(await screen.findByRole('button', { name: 'Add albums' }));
    const dialog = screen.getByRole('dialog', { name: 'Add albums' });
    // The album already in the event is not offered.
    await within(dialog).findByRole('checkbox', { name: 'Add Beach' });
    expect(within(dialog).queryByRole('checkbox', { name: 'Add Album a' })).not.toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Add 0' })).toBeDisabled();
    for (const name of ['Add Beach', 'Add Dinner', 'Add Dance']) {
      await userEvent.click(within(dialog).getByRole('checkbox', { name }));
    }
    await userEvent.click(within(dialog).getByRole('button', { name: 'Add 3' }));
    await waitFor(() => {
      expect(showToast).toHaveBeenCalledWith(
        'error',
        'One album was not added',
        'Dinner is already part of another event.',
      );
    });
    expect(events.attachAlbum.mock.calls.map((call) => call[1])).toEqual(['x', 'y', 'z']);
    expect(showToast).toHaveBeenCalledWith('success', 'Albums added to the event');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(events.get).toHaveBeenCalledTimes(2);
  });
});

describe('links', () => {
  it('offers only an all-albums link when every album opted out', async () => {
    serve([album('a', { linkExcluded: true }), album('b', { linkExcluded: true })]);
    open();
    await userEvent.click(await screen.findByRole('button', { name: 'New link' }));
    const dialog = screen.getByRole('dialog', { name: 'New event link' });
    expect(within(dialog).getByRole('radio', { name: 'Only some albums' })).toBeDisabled();
    expect(
      within(dialog).getByText(
        'Every album is opted out of event links, so only an all-albums link is possible.',
      ),
    ).toBeInTheDocument();
  });

  it('needs a picked album for a selected link, then shows the new link with its QR code', async () => {
    const events = serve([album('a'), album('b', { linkExcluded: true })]);
    open();
    await userEvent.click(await screen.findByRole('button', { name: 'New link' }));
    const dialog = screen.getByRole('dialog', { name: 'New event link' });
    await userEvent.click(within(dialog).getByRole('radio', { name: 'Only some albums' }));
    expect(within(dialog).getByRole('checkbox', { name: 'Include Album b' })).toBeDisabled();
    await userEvent.click(within(dialog).getByRole('button', { name: 'Create link' }));
    expect(within(dialog).getByRole('alert')).toHaveTextContent(
      'Pick at least one album for a selected link.',
    );
    await userEvent.click(within(dialog).getByRole('checkbox', { name: 'Include Album a' }));
    await userEvent.click(within(dialog).getByRole('radio', { name: 'View only' }));
    await userEvent.type(within(dialog).getByLabelText('Password (optional)'), 'sea-breeze');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Create link' }));
    const done = await screen.findByRole('dialog', { name: 'Link created' });
    expect(events.createLink).toHaveBeenCalledWith('e1', {
      scope: 'selected',
      albumIds: ['a'],
      permission: 'view',
      password: 'sea-breeze',
    });
    expect(within(done).getByRole('img', { name: 'Event link QR code' })).toBeInTheDocument();
    expect(within(done).getByText(`${window.location.origin}/e/new`)).toBeInTheDocument();
    expect(events.listLinks).toHaveBeenCalledTimes(2);
  });

  it('revokes a link after asking', async () => {
    const events = serve([album('a')], [LIVE]);
    open();
    await userEvent.click(await screen.findByRole('button', { name: 'Revoke' }));
    await userEvent.click(
      within(screen.getByRole('dialog', { name: 'Revoke this link?' })).getByRole('button', {
        name: 'Revoke link',
      }),
    );
    expect(events.revokeLink).toHaveBeenCalledWith('e1', 'l1');
    await waitFor(() => {
      expect(showToast).toHaveBeenCalledWith(
        'success',
        'Link revoked',
        'The link stops working immediately.',
      );
    });
  });
});

describe('rule defaults and deletion', () => {
  it('saves the five defaults only once they differ from the loaded ones', async () => {
    const events = serve([album('a')]);
    open();
    const save = await screen.findByRole('button', { name: 'Save defaults' });
    expect(save).toBeDisabled();
    expect(screen.getByLabelText('File names')).toHaveValue('true');
    await userEvent.selectOptions(screen.getByLabelText('Downloads'), 'Block downloads');
    await userEvent.click(save);
    expect(events.update).toHaveBeenCalledWith('e1', {
      photoVisibility: null,
      allowAnonView: null,
      viewPlatform: null,
      hideFileNames: true,
      allowDownload: false,
    });
    await waitFor(() => {
      expect(showToast).toHaveBeenCalledWith('success', 'Rule defaults saved');
    });
  });

  it('deletes an empty event after asking, and reports the service refusing', async () => {
    const events = serve([], [LIVE]);
    events.delete.mockRejectedValueOnce(refusal(409, 'EVENT_NOT_EMPTY', 'x'));
    const router = open();
    expect(
      await screen.findByText(
        'This event has a live link but no albums yet, so it shows an empty page until you add some.',
      ),
    ).toBeInTheDocument();
    const danger = screen.getByRole('region', { name: 'Delete event' });
    expect(danger).toHaveTextContent(
      'Albums and photos stay in your library. Only the event and its links are deleted.',
    );
    await userEvent.click(within(danger).getByRole('button', { name: 'Delete event' }));
    await userEvent.click(
      within(screen.getByRole('dialog', { name: 'Delete event?' })).getByRole('button', {
        name: 'Delete event',
      }),
    );
    await waitFor(() => {
      expect(showToast).toHaveBeenCalledWith(
        'error',
        'Could not delete the event',
        'Remove or delete the albums in this event first.',
      );
    });
    await userEvent.click(within(danger).getByRole('button', { name: 'Delete event' }));
    await userEvent.click(
      within(screen.getByRole('dialog', { name: 'Delete event?' })).getByRole('button', {
        name: 'Delete event',
      }),
    );
    await waitFor(() => {
      expect(router.state.location.pathname).toBe('/events');
    });
    expect(showToast).toHaveBeenCalledWith(
      'success',
      'Event deleted',
      'Albums and photos stay in your library.',
    );
  });
});
