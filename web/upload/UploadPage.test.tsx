// The upload screen's offer to keep a folder just picked in sync, against a fake
// desktop shell and service: one click binds that folder to the queue's album at
// the queue's size, a refusal shows the native text and can be tried again, and
// nothing is offered for picked files or a folder that already goes there.
import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { WatchRule } from '../core/desktop/sync-commands';
import { storeTier } from './tiers';
import { uploadQueue } from './upload-queue';
import { candidate } from './upload-test-kit';
import { UploadPage } from './UploadPage';

const fake = vi.hoisted(() => ({ api: {} }));
vi.mock('../core/api/get-service-api', () => ({ getServiceApi: () => fake.api }));

const FOLDER = '/home/ada/Card dump';
const LIST = { files: [candidate('IMG_1.jpg')], skipped: [], ignored: 0 };

function rule(extra: Partial<WatchRule>): WatchRule {
  return {
    id: 7,
    folder: FOLDER,
    albumId: 'a1',
    albumName: 'Harbour wedding',
    tier: 'edge_2160',
    createdMs: 0,
    watching: true,
    problem: null,
    ...extra,
  };
}

interface Shell {
  /** What the native picker answers. */
  picked: string | string[];
  rules: WatchRule[];
  add?: (args: Record<string, unknown>) => Promise<unknown>;
}

function installShell(shell: Shell) {
  fake.api = {
    albums: {
      list: () =>
        Promise.resolve({
          albums: [
            { id: 'a1', name: 'Harbour wedding' },
            { id: 'a2', name: 'Ferry trip' },
          ],
          nextCursor: null,
        }),
    },
    auth: { profile: () => Promise.resolve({ id: 'acct-1', name: 'Ada', email: 'ada@x.test' }) },
  };
  const calls: [string, unknown][] = [];
  vi.stubGlobal('__LUMENO_IPC__', {
    invoke: vi.fn((command: string, args?: Record<string, unknown>) => {
      calls.push([command, args]);
      switch (command) {
        case 'plugin:dialog|open':
          return Promise.resolve(shell.picked);
        case 'upload_scan_folder':
        case 'upload_inspect_files':
          return Promise.resolve(LIST);
        case 'watch_rules_list':
          return Promise.resolve(shell.rules);
        case 'watch_rule_add':
          return shell.add?.(args ?? {}) ?? Promise.resolve(rule({ id: 8 }));
        default:
          // The run behind the queue fails its photos here; the screen's offer does not care.
          // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the shell fails with strings
          return Promise.reject(`Command ${command} not found`);
      }
    }),
    listen: vi.fn(() => Promise.resolve(() => undefined)),
  } satisfies LumenoIpc);
  return calls;
}

async function pickAndQueue(kind: 'Choose files' | 'Choose a folder') {
  const router = createMemoryRouter([{ path: '/', element: <UploadPage /> }]);
  render(<RouterProvider router={router} />);
  await userEvent.click(await screen.findByRole('option', { name: /Harbour wedding/ }));
  await userEvent.click(screen.getByRole('button', { name: 'Next' }));
  await userEvent.click(screen.getByRole('button', { name: new RegExp(`^${kind}`) }));
  expect(await screen.findByText('IMG_1.jpg')).toBeInTheDocument();
}

afterEach(() => {
  uploadQueue.clearAll();
  window.localStorage.clear();
});

describe('keeping a picked folder in sync', () => {
  it('binds the picked folder to the queue’s album at its size, with no second dialog', async () => {
    storeTier('edge_2160');
    let refusals = 1;
    const calls = installShell({
      picked: FOLDER,
      rules: [],
      add: () =>
        refusals-- > 0
          ? // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the shell fails with strings
            Promise.reject('watch rule refused: inotify watch limit reached')
          : Promise.resolve(rule({ id: 8 })),
    });
    await pickAndQueue('Choose a folder');

    const offer = await screen.findByRole('region', { name: 'Keep this folder in sync?' });
    expect(offer).toHaveTextContent(
      'New photos added to /home/ada/Card dump later go up to “Harbour wedding” by themselves, at 2160 px.',
    );
    await userEvent.click(within(offer).getByRole('button', { name: 'Keep this folder in sync' }));
    expect(await within(offer).findByRole('alert')).toHaveTextContent(
      'watch rule refused: inotify watch limit reached',
    );
    await userEvent.click(within(offer).getByRole('button', { name: 'Keep this folder in sync' }));

    expect(
      await screen.findByText('This folder is kept in sync with “Harbour wedding”.'),
    ).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Manage watched folders' })).toHaveAttribute(
      'href',
      '/settings/upload',
    );
    expect(screen.queryByRole('button', { name: 'Keep this folder in sync' })).toBeNull();
    const bound = {
      account: 'acct-1',
      folder: FOLDER,
      albumId: 'a1',
      albumName: 'Harbour wedding',
      tier: 'edge_2160',
    };
    expect(calls.filter(([command]) => command === 'watch_rule_add')).toEqual([
      ['watch_rule_add', bound],
      ['watch_rule_add', bound],
    ]);
    expect(calls.filter(([command]) => command === 'plugin:dialog|open')).toHaveLength(1);
  });

  it('"Keep a folder in sync" says so above the queue, where it is seen', async () => {
    installShell({ picked: FOLDER, rules: [] });
    const router = createMemoryRouter([{ path: '/', element: <UploadPage /> }]);
    render(<RouterProvider router={router} />);
    await userEvent.click(await screen.findByRole('option', { name: /Harbour wedding/ }));
    await userEvent.click(screen.getByRole('button', { name: 'Next' }));
    await userEvent.click(screen.getByRole('button', { name: /^Keep a folder in sync/ }));
    const notice = await screen.findByText(/is kept in sync with "Harbour wedding"/);
    const queue = document.querySelector('#upload-step-queue');
    expect(queue).not.toBeNull();
    expect(
      notice.compareDocumentPosition(queue as Node) & Node.DOCUMENT_POSITION_FOLLOWING,
    ).toBeTruthy();
  });

  it.each([
    ['picked files', 'Choose files', [`${FOLDER}/IMG_1.jpg`], []],
    ['a folder already kept in sync with that album', 'Choose a folder', FOLDER, [rule({})]],
  ] as const)('offers nothing for %s', async (_case, kind, picked, rules) => {
    installShell({ picked: typeof picked === 'string' ? picked : [...picked], rules: [...rules] });
    await pickAndQueue(kind);
    // Let the rules list answer before looking.
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
    expect(screen.queryByRole('region', { name: 'Keep this folder in sync?' })).toBeNull();
  });
});
