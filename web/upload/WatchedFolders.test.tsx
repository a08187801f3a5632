// The watched folders of the upload settings against a fake desktop shell:
// the list with its status, the sync report with the CSV export, stopping a
// folder, and the empty and browser states.
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import type { WatchReport, WatchRule } from '../core/desktop/sync-commands';
import { WatchedFolders } from './WatchedFolders';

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

function installShell(rules: WatchRule[]) {
  const calls: [string, unknown][] = [];
  vi.stubGlobal('__LUMENO_IPC__', {
    invoke: vi.fn((command: string, args?: Record<string, unknown>) => {
      calls.push([command, args]);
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
      'Into Harbour wedding at 2160 px · Not watching right now',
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
