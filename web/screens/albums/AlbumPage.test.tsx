// The album screen against a fake service facade: the lock and the stored
// PIN, what each role's menu offers, removing photos, and the settings
// dialog's round trip.
import { cleanup, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core';
import { photos, renderAt } from '../library/library-test-kit';
import type { AlbumRecord, AlbumSettings } from './album-record';
import { AlbumPage } from './AlbumPage';
import { albumRecord, settingsRecord } from './albums-test-kit';

type Fn = ReturnType<typeof vi.fn>;
const fake = vi.hoisted(() => ({ api: {} as Record<string, Record<string, Fn>> }));
vi.mock('../../core/api/get-service-api', () => ({ getServiceApi: () => fake.api }));

const PIN_REQUIRED = () =>
  Promise.reject(
    new ApiError(403, { code: 'ALBUM_PIN_REQUIRED', message: 'PIN needed', traceId: '' }),
  );

interface Service {
  album?: AlbumRecord;
  settings?: AlbumSettings;
  /** The PIN the album wants from this caller, if any. */
  pin?: string;
  files?: ReturnType<typeof photos>;
}

function serve({
  album = albumRecord('a1'),
  settings = settingsRecord(),
  pin,
  files = photos(3),
}: Service) {
  const gate = <T,>(options: { headers?: Record<string, string> } | undefined, answer: T) =>
    pin !== undefined && options?.headers?.['x-album-pin'] !== pin
      ? PIN_REQUIRED()
      : Promise.resolve(answer);
  fake.api = {
    albums: {
      get: vi.fn((_id: string, options?: { headers?: Record<string, string> }) =>
        gate(options, album),
      ),
      getSettings: vi.fn((_id: string, options?: { headers?: Record<string, string> }) =>
        gate(options, settings),
      ),
      list: vi.fn(() => Promise.resolve({ albums: [album] })),
      verifyPin: vi.fn((_id: string, typed: string) => Promise.resolve({ valid: typed === pin })),
      update: vi.fn((_id: string, body: object) => Promise.resolve({ ...album, ...body })),
      updateSettings: vi.fn((_id: string, body: object) =>
        Promise.resolve({ ...settings, ...body }),
      ),
      removeFiles: vi.fn(() => Promise.resolve({})),
      delete: vi.fn(() => Promise.resolve({})),
      leave: vi.fn(() => Promise.resolve({})),
    },
    files: {
      listPage: vi.fn((q: { albumPin?: string }) =>
        gate(q.albumPin === undefined ? undefined : { headers: { 'x-album-pin': q.albumPin } }, {
          files,
          nextCursor: null,
        }),
      ),
      thumbnailUrls: vi.fn((ids: string[]) =>
        Promise.resolve(ids.map((id) => ({ id, url: null }))),
      ),
      update: vi.fn(() => Promise.resolve({})),
    },
    auth: { profile: vi.fn(() => Promise.resolve({ id: 'me', name: 'Me', email: 'me@x.test' })) },
  };
  return fake.api;
}

const openAlbum = () => renderAt('/photos/albums/a1', <AlbumPage />, '/photos/albums/:id');

async function menuEntries(): Promise<string[]> {
  await userEvent.click(await screen.findByRole('button', { name: 'Album actions' }));
  return screen.getAllByRole('menuitem').map((m) => m.textContent);
}

beforeEach(() => {
  sessionStorage.clear();
});

describe('album lock', () => {
  it('forgets a stale PIN, shows the lock with the album name, and unlocks with the right one', async () => {
    sessionStorage.setItem('lumeno:album-pin:a1', '1111');
    const api = serve({
      album: albumRecord('a1', { name: 'Wedding', ownerId: 'o' }),
      settings: settingsRecord({ myRole: 'viewer' }),
      pin: '2468',
    });
    openAlbum();
    expect(
      await screen.findByRole('heading', { name: 'Wedding is protected' }),
    ).toBeInTheDocument();
    expect(sessionStorage.getItem('lumeno:album-pin:a1')).toBeNull();
    const field = screen.getByLabelText('Album PIN');
    await userEvent.type(field, '1357');
    await userEvent.click(screen.getByRole('button', { name: 'Unlock album' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Incorrect PIN. Try again.');
    await userEvent.clear(field);
    await userEvent.type(field, '2468{Enter}');
    expect(await screen.findByRole('heading', { name: 'Wedding' })).toBeInTheDocument();
    expect(sessionStorage.getItem('lumeno:album-pin:a1')).toBe('2468');
    expect(api.files?.listPage).toHaveBeenLastCalledWith({
      albumId: 'a1',
      sort: 'takenAt:asc',
      limit: 100,
      before: undefined,
      albumPin: '2468',
    });
    expect(api.files?.thumbnailUrls).toHaveBeenLastCalledWith(['p0', 'p1', 'p2'], {
      headers: { 'x-album-pin': '2468' },
    });
    expect(screen.getAllByText('no thumb')).toHaveLength(3);
  });

  it('shows a failed verification', async () => {
    const api = serve({ pin: '2468', settings: settingsRecord({ myRole: 'viewer' }) });
    api.albums?.verifyPin?.mockRejectedValue({});
    openAlbum();
    await userEvent.type(await screen.findByLabelText('Album PIN'), '1234{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent('Could not verify PIN.');
  });

  it('shows other failures in a danger banner', async () => {
    const api = serve({});
    api.albums?.get?.mockRejectedValue({});
    openAlbum();
    expect(await screen.findByRole('alert')).toHaveTextContent('Failed to load album');
    expect(screen.queryByLabelText('Album PIN')).toBeNull();
  });
});

describe('album roles', () => {
  it.each([
    ['owner', {}, ['Rename', 'Tags', 'Album settings', 'Members', 'Set PIN', 'Delete album']],
    ['editor', { anyoneCanEditMeta: true }, ['Rename', 'Tags', 'Members', 'Leave album']],
    ['editor', {}, ['Members', 'Leave album']],
    ['viewer', { anyoneCanEditMeta: true }, ['Members', 'Leave album']],
  ] as const)('%s with %o sees %o', async (myRole, extra, entries) => {
    serve({
      settings: settingsRecord({ myRole, ...extra }),
      album: albumRecord('a1', { ownerId: myRole === 'owner' ? 'me' : 'o' }),
    });
    openAlbum();
    expect(await menuEntries()).toEqual(entries);
  });

  it('shows "Add photos" to members only when they may upload, and selection only to the owner', async () => {
    serve({ settings: settingsRecord({ myRole: 'viewer', uploadPolicy: 'participants' }) });
    openAlbum();
    expect(await screen.findByRole('button', { name: 'Add photos' })).toBeInTheDocument();
    expect(screen.queryByRole('checkbox')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Remove p0.jpg from this album' })).toBeNull();
  });
});

describe('photo order', () => {
  it('lists by date taken first, and reloads in the order picked from the sort menu', async () => {
    const api = serve({});
    openAlbum();
    const menu = await screen.findByRole('button', { name: 'Sort by: Date taken' });
    expect(api.files?.listPage).toHaveBeenLastCalledWith(
      expect.objectContaining({ albumId: 'a1', sort: 'takenAt:asc' }),
    );
    await userEvent.click(menu);
    expect(screen.getAllByRole('menuitem').map((m) => m.textContent)).toEqual([
      'Date taken',
      'Date added',
      'Name',
    ]);
    await userEvent.click(screen.getByRole('menuitem', { name: 'Name' }));
    await screen.findByRole('button', { name: 'Sort by: Name' });
    await waitFor(() => {
      expect(api.files?.listPage).toHaveBeenLastCalledWith(
        expect.objectContaining({ albumId: 'a1', sort: 'name:asc' }),
      );
    });
  });
});

describe('sharing', () => {
  it('offers "Share" only to those who may re-share, and opens the share dialog', async () => {
    serve({ settings: settingsRecord({ myRole: 'viewer', allowReshare: false }) });
    openAlbum();
    await screen.findByRole('heading', { name: 'Album a1' });
    expect(screen.queryByRole('button', { name: 'Share' })).toBeNull();
    cleanup();

    const api = serve({ settings: settingsRecord({ myRole: 'viewer', allowReshare: true }) });
    api.sharing = { albumShares: vi.fn(() => Promise.resolve([])) };
    openAlbum();
    await userEvent.click(await screen.findByRole('button', { name: 'Share' }));
    expect(await screen.findByRole('dialog', { name: 'Share album' })).toBeInTheDocument();
    expect(api.sharing.albumShares).toHaveBeenCalledWith('a1');
  });
});

describe('owner actions', () => {
  it('removes one photo and several, each after asking', async () => {
    const api = serve({});
    openAlbum();
    await userEvent.click(await screen.findByRole('button', { name: 'Actions for p0.jpg' }));
    await userEvent.click(screen.getByRole('menuitem', { name: 'Remove from album' }));
    const one = screen.getByRole('dialog', { name: 'Remove p0.jpg from this album?' });
    expect(api.files?.update).not.toHaveBeenCalled();
    await userEvent.click(within(one).getByRole('button', { name: 'Remove from album' }));
    expect(api.files?.update).toHaveBeenCalledWith('p0', { albumId: null }, undefined);
    expect(await screen.findByRole('status')).toHaveTextContent('Removed 1 photo');
    expect(screen.queryByRole('button', { name: 'p0.jpg' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Select all' }));
    expect(screen.getByText('2 selected')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Remove from album' }));
    const confirm = screen.getByRole('dialog', { name: 'Remove 2 photos from this album?' });
    await userEvent.click(within(confirm).getByRole('button', { name: 'Remove from album' }));
    expect(api.albums?.removeFiles).toHaveBeenCalledWith('a1', ['p1', 'p2']);
    expect(await screen.findByText('No photos in this album yet')).toBeInTheDocument();
    expect(screen.getByRole('status')).toHaveTextContent('Removed 2 photos');
  });

  it('renames, and sends nothing for an unchanged name', async () => {
    const api = serve({});
    openAlbum();
    await menuEntries();
    await userEvent.click(screen.getByRole('menuitem', { name: 'Rename' }));
    await userEvent.click(screen.getByRole('button', { name: 'Rename' }));
    expect(api.albums?.update).not.toHaveBeenCalled();
    await menuEntries();
    await userEvent.click(screen.getByRole('menuitem', { name: 'Rename' }));
    const field = within(screen.getByRole('dialog', { name: 'Rename album' })).getByRole('textbox');
    await userEvent.clear(field);
    await userEvent.type(field, '  Holidays {Enter}');
    expect(api.albums?.update).toHaveBeenCalledWith('a1', { name: 'Holidays' }, undefined);
    expect(await screen.findByRole('heading', { name: 'Holidays' })).toBeInTheDocument();
    expect(screen.getByRole('status')).toHaveTextContent('Album renamed');
  });

  it.each([
    ['Members', 'listMembers', 'Could not load members', 'No members yet.'],
    ['Album settings', 'getSettings', 'Could not load album settings', 'Who can add photos'],
  ])(
    '%s shows a failed load with its reference and "Try again"',
    async (entry, call, title, loadedText) => {
      const api = serve({});
      const albums = api.albums ?? {};
      openAlbum();
      await screen.findByRole('button', { name: 'p0.jpg' });
      const answer = call === 'listMembers' ? { members: [] } : settingsRecord();
      albums[call] = vi
        .fn()
        .mockRejectedValueOnce(
          new ApiError(500, { code: 'X', message: 'Service down.', traceId: 'tr-7' }),
        )
        .mockResolvedValue(answer);
      await menuEntries();
      await userEvent.click(screen.getByRole('menuitem', { name: entry }));
      const dialog = await screen.findByRole('dialog', { name: entry });
      const card = await within(dialog).findByRole('alert');
      expect(card).toHaveTextContent(title);
      expect(card).toHaveTextContent('Service down.');
      expect(card).toHaveTextContent('Reference tr-7');
      await userEvent.click(within(dialog).getByRole('button', { name: 'Try again' }));
      expect(await within(dialog).findByText(loadedText, { exact: false })).toBeInTheDocument();
    },
  );

  it('saves settings with the nine values and PIN changes, refusing a short PIN', async () => {
    const api = serve({ settings: settingsRecord({ joinPinRequired: true }) });
    openAlbum();
    await menuEntries();
    await userEvent.click(screen.getByRole('menuitem', { name: 'Album settings' }));
    const dialog = await screen.findByRole('dialog', { name: 'Album settings' });
    await within(dialog).findByText('Who can add photos');
    await userEvent.click(within(dialog).getByRole('radio', { name: /^Members/ }));
    await userEvent.click(
      within(dialog).getByRole('switch', { name: /Allow selecting multiple photos/ }),
    );
    expect(
      within(dialog).getByText('No PIN: anyone who can view the album can bulk download.'),
    ).toBeInTheDocument();
    const bulk = within(dialog).getByLabelText('Bulk download PIN');
    expect(bulk).toHaveAttribute('placeholder', 'Set a 4-6 digit PIN');
    await userEvent.type(bulk, '12x');
    expect(within(dialog).getByText('Use 4 to 6 digits.')).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Save settings' })).toBeDisabled();
    await userEvent.type(bulk, '345');
    expect(
      within(dialog).getByText('A PIN is required before a bulk download starts.'),
    ).toBeInTheDocument();
    expect(within(dialog).getByLabelText('Album join PIN')).toHaveAttribute(
      'placeholder',
      'New PIN (blank keeps it)',
    );
    await userEvent.click(within(dialog).getByRole('button', { name: 'Remove PIN' }));
    expect(within(dialog).getByText('PIN is removed on save.')).toBeInTheDocument();
    expect(
      within(dialog).getByText(
        'People who join via link or code become viewers based on these settings.',
      ),
    ).toBeInTheDocument();
    await userEvent.click(within(dialog).getByRole('button', { name: 'Save settings' }));
    expect(api.albums?.updateSettings).toHaveBeenCalledWith('a1', {
      uploadPolicy: 'participants',
      anyoneCanEditMeta: false,
      allowDownload: true,
      allowReshare: false,
      photoVisibility: 'all',
      allowAnonView: true,
      hideFileNames: false,
      viewPlatform: 'all',
      bulkDownloadEnabled: true,
      bulkDownloadPin: '12345',
      joinPin: null,
    });
    await waitFor(() => {
      expect(screen.queryByRole('dialog', { name: 'Album settings' })).toBeNull();
    });
    expect(screen.getByRole('status')).toHaveTextContent('Album settings saved');
  });

  it('keeps the settings dialog open with the failure', async () => {
    const api = serve({});
    api.albums?.updateSettings?.mockRejectedValue(new Error('Invalid value for viewPlatform.'));
    openAlbum();
    await menuEntries();
    await userEvent.click(screen.getByRole('menuitem', { name: 'Album settings' }));
    const dialog = await screen.findByRole('dialog', { name: 'Album settings' });
    await userEvent.click(await within(dialog).findByRole('button', { name: 'Save settings' }));
    expect(await within(dialog).findByRole('alert')).toHaveTextContent(
      'Invalid value for viewPlatform.',
    );
  });

  it('edits tags under the rules and saves the list', async () => {
    const api = serve({ album: albumRecord('a1', { tags: ['beach'] }) });
    openAlbum();
    await menuEntries();
    await userEvent.click(screen.getByRole('menuitem', { name: 'Tags' }));
    const dialog = screen.getByRole('dialog', { name: 'Album tags' });
    const field = within(dialog).getByLabelText('Add a tag');
    await userEvent.type(field, 'Vacation {Enter}');
    await userEvent.type(field, 'BEACH{Enter}');
    expect(field).toHaveValue('');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Remove tag beach' }));
    await userEvent.click(within(dialog).getByRole('button', { name: 'Save tags' }));
    expect(api.albums?.update).toHaveBeenCalledWith('a1', { tags: ['vacation'] }, undefined);
    expect(await screen.findByRole('status')).toHaveTextContent('Tags updated');
  });

  it('sets a PIN after checking its digits', async () => {
    const api = serve({});
    openAlbum();
    await menuEntries();
    await userEvent.click(screen.getByRole('menuitem', { name: 'Set PIN' }));
    const dialog = screen.getByRole('dialog', { name: 'Set album PIN' });
    await userEvent.type(within(dialog).getByLabelText('PIN (4-6 digits)'), '12');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Set PIN' }));
    expect(within(dialog).getByRole('alert')).toHaveTextContent('PIN must be 4-6 digits.');
    await userEvent.type(within(dialog).getByLabelText('PIN (4-6 digits)'), '34');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Set PIN' }));
    expect(api.albums?.update).toHaveBeenCalledWith('a1', { pin: '1234' });
    expect(await screen.findByRole('status')).toHaveTextContent('Album PIN set');
    expect(screen.getByRole('img', { name: 'PIN protected' })).toBeInTheDocument();
  });
});
