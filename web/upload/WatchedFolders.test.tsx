// The watched folders of the upload settings against a fake desktop shell (and
// a fake service for the albums): the list with its status, the sync report
// with the CSV export, adding a folder, stopping a folder, and the empty and
// browser states.
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { WatchReport, WatchRule } from '../core/desktop/sync-commands';
import { storeTier } from './tiers';
import { WatchedFolders } from './WatchedFolders';

const fake = vi.hoisted(() => ({ api: {} }));
vi.mock('../core/api/get-service-api', () => ({ getServiceApi: () => fake.api }));

vi.mock('../core', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../core')>()),
  useProfile: () => ({
    state: { status: 'ready', data: { id: 'acct-1' } },
    reload: () => undefined,
    update: () => undefined,
  }),
}));

const RULE: WatchRule = {
  id: 7,
  folder: '/home/ada/Card dump',
  albumId: 'a1',
  albumName: 'Harbour wedding',
  tier: 'edge_2160',
  createdMs: 0,
  watching: false,
  problem: 'The folder is not there right now.',
};

const REPORT: WatchReport = {
  counts: { uploaded: 12, alreadyThere: 1, skipped: 2, failed: 1, waiting: 0 },
  rows: [
    {
      relPath: 'DCIM/IMG_3.jpg',
      outcome: 'failed',
      reason: 'cannot decode IMG_3.jpg',
      sizeBytes: 10,
      updatedMs: 0,
    },
    { relPath: 'notes.txt', outcome: 'skipped', reason: 'not a photo', sizeBytes: 3, updatedMs: 0 },
  ],
};

type Answer = (args: Record<string, unknown>) => Promise<unknown>;

function installShell(rules: WatchRule[], answers: Record<string, Answer> = {}) {
  const calls: [string, unknown][] = [];
  vi.stubGlobal('__LUMENO_IPC__', {
    invoke: vi.fn((command: string, args?: Record<string, unknown>) => {
      calls.push([command, args]);
      const answer = answers[command];
      if (answer !== undefined) return answer(args ?? {});
      switch (command) {
        case 'watch_rules_list':
          return Promise.resolve(rules);
        case 'watch_report':
          return Promise.resolve(REPORT);
        case 'choose_save_path':
          return Promise.resolve('/tmp/Card dump sync report.csv');
        case 'watch_report_export_csv':
          return Promise.resolve({ rows: 16, path: args?.path });
        case 'watch_rule_remove':
          return Promise.resolve(true);
        default:
          // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the shell fails with strings
          return Promise.reject(`Command ${command} not found`);
      }
    }),
    listen: vi.fn(() => Promise.resolve(() => undefined)),
  } satisfies LumenoIpc);
  return calls;
}

function serveAlbums(albums: { id: string; name: string }[]) {
  fake.api = {
    albums: {
      list: () => Promise.resolve({ albums, nextCursor: null }),
      create: (body: { name: string }) => Promise.resolve({ id: 'a9', name: body.name }),
    },
  };
}

afterEach(() => {
  window.localStorage.clear();
});

function show() {
  const router = createMemoryRouter([{ path: '/', element: <WatchedFolders /> }]);
  render(<RouterProvider router={router} />);
}

describe('WatchedFolders', () => {
  it('lists each folder with its state, shows its report and saves it as CSV', async () => {
    const calls = installShell([RULE]);
    show();
    expect(await screen.findByText('/home/ada/Card dump')).toBeInTheDocument();
    expect(screen.getByText(/Harbour wedding/).parentElement).toHaveTextContent(
      'Into Harbour wedding at 2160 px · Not available',
    );
    expect(screen.getByText('The folder is not there right now.')).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: 'Sync report' }));
    const dialog = await screen.findByRole('dialog');
    expect(await within(dialog).findByText('DCIM/IMG_3.jpg')).toBeInTheDocument();
    expect(within(dialog).getByText('cannot decode IMG_3.jpg')).toBeInTheDocument();
    expect(within(dialog).getByText('Uploaded').nextElementSibling).toHaveTextContent('12');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Export as CSV' }));
    expect(
      await within(dialog).findByText('Saved 16 rows to /tmp/Card dump sync report.csv'),
    ).toBeInTheDocument();
    expect(calls).toContainEqual([
      'watch_report_export_csv',
      { account: 'acct-1', ruleId: 7, path: '/tmp/Card dump sync report.csv' },
    ]);
    expect(calls).toContainEqual([
      'choose_save_path',
      { title: 'Save the sync report', name: 'Card dump sync report.csv' },
    ]);
  });

  it('stops syncing a folder without deleting anything, down to the empty state', async () => {
    const calls = installShell([RULE]);
    show();
    await userEvent.click(await screen.findByRole('button', { name: 'Stop syncing' }));
    expect(await screen.findByText('No folder is kept in sync')).toBeInTheDocument();
    expect(calls).toContainEqual(['watch_rule_remove', { account: 'acct-1', ruleId: 7 }]);
  });

  it('adds a folder with the chosen album, size and folder, and a refusal can be tried again', async () => {
    storeTier('edge_4320');
    serveAlbums([
      { id: 'a1', name: 'Harbour wedding' },
      { id: 'a2', name: 'Ferry trip' },
    ]);
    const rules = [RULE];
    let refusals = 1;
    const calls = installShell(rules, {
      'plugin:dialog|open': () => Promise.resolve('/home/ada/Card dump'),
      watch_rule_add: (args) => {
        if (refusals-- > 0) {
          // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the shell fails with strings
          return Promise.reject('watch rule refused: inotify watch limit reached');
        }
        const added = { ...RULE, ...args, id: 8, watching: true, problem: null } as WatchRule;
        rules.push(added);
        return Promise.resolve(added);
      },
    });
    show();
    await userEvent.click(await screen.findByRole('button', { name: 'Add a folder' }));
    const dialog = await screen.findByRole('dialog', { name: 'Add a folder' });
    const album = await within(dialog).findByLabelText('Album');
    const size = within(dialog).getByLabelText('Upload size');
    const keep = within(dialog).getByRole('button', { name: 'Keep in sync' });
    expect(size).toHaveDisplayValue('4320 px');

    // The folder already goes to this album: caught before asking the shell.
    await userEvent.selectOptions(album, 'Harbour wedding');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Choose a folder…' }));
    expect(within(dialog).getByText('/home/ada/Card dump')).toBeInTheDocument();
    expect(
      within(dialog).getByText('This folder is already kept in sync with “Harbour wedding”.'),
    ).toBeInTheDocument();
    expect(keep).toBeDisabled();

    await userEvent.selectOptions(album, 'Ferry trip');
    await userEvent.selectOptions(size, '2160 px');
    await userEvent.click(keep);
    expect(await within(dialog).findByRole('alert')).toHaveTextContent(
      'watch rule refused: inotify watch limit reached',
    );
    await userEvent.click(keep);

    await waitFor(() => {
      expect(screen.queryByRole('dialog')).toBeNull();
    });
    expect(screen.getByText('Ferry trip').parentElement).toHaveTextContent(
      'Into Ferry trip at 2160 px · Watching',
    );
    const added = {
      account: 'acct-1',
      folder: '/home/ada/Card dump',
      albumId: 'a2',
      albumName: 'Ferry trip',
      tier: 'edge_2160',
    };
    expect(calls.filter(([command]) => command === 'watch_rule_add')).toEqual([
      ['watch_rule_add', added],
      ['watch_rule_add', added],
    ]);
  });

  it('with no albums, the dialog says so and takes the album made from it', async () => {
    serveAlbums([]);
    installShell([]);
    show();
    // The empty list points to the button.
    await userEvent.click(await screen.findByRole('button', { name: 'Add a folder' }));
    const dialog = await screen.findByRole('dialog', { name: 'Add a folder' });
    expect(await within(dialog).findByText('You have no albums yet')).toBeInTheDocument();
    await userEvent.click(within(dialog).getByRole('button', { name: 'New album' }));
    const create = await screen.findByRole('dialog', { name: 'New album' });
    await userEvent.type(within(create).getByLabelText('Album name'), 'Boat day');
    await userEvent.click(within(create).getByRole('button', { name: 'Create' }));
    expect(await within(dialog).findByLabelText('Album')).toHaveDisplayValue('Boat day');
  });

  it('says what is missing in a plain browser', () => {
    show();
    expect(screen.getByText('Keeping folders in sync needs the desktop app.')).toBeInTheDocument();
  });

  it('shows why the list could not be read', async () => {
    vi.stubGlobal('__LUMENO_IPC__', {
      // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the shell fails with strings
      invoke: vi.fn(() => Promise.reject('sync state unavailable: no data folder')),
      listen: vi.fn(() => Promise.resolve(() => undefined)),
    } satisfies LumenoIpc);
    show();
    await waitFor(() => {
      expect(screen.getByText('Could not load your watched folders')).toBeInTheDocument();
    });
    expect(screen.getByText('sync state unavailable: no data folder')).toBeInTheDocument();
  });
});
