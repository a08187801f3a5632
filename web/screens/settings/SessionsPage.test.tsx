// The sessions screen against a fake service facade: listing, revoking one
// session, signing out every other one, and the load failures.
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, showToast } from '../../core';
import { SessionsPage } from './SessionsPage';
import { isMobileDevice, readableDevice } from './session-device';
import { renderAt } from './settings-test-kit';
import type { SessionRecord } from './use-sessions';

const fake = vi.hoisted(() => ({ api: {} }));
vi.mock('../../core', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core')>()),
  getServiceApi: () => fake.api,
  showToast: vi.fn(),
}));

function session(id: string, extra: Partial<SessionRecord> = {}): SessionRecord {
  return {
    id,
    deviceName: `Browser ${id}`,
    deviceFingerprint: null,
    ipAddress: '10.0.0.1',
    createdAt: new Date(Date.now() - 5 * 60_000).toISOString(),
    expiresAt: new Date(Date.now() + 86_400_000).toISOString(),
    isCurrent: false,
    ...extra,
  };
}

const CURRENT = session('me', { isCurrent: true, deviceName: 'Lumeno desktop' });

function serve(list: SessionRecord[] | Promise<never>) {
  const api = {
    list: vi.fn(() =>
      list instanceof Promise ? list : Promise.resolve({ sessions: structuredClone(list) }),
    ),
    revoke: vi.fn(() => Promise.resolve({ revoked: true })),
    revokeAll: vi.fn(() => Promise.resolve({ loggedOut: true })),
  };
  fake.api = { sessions: api };
  return api;
}

function rowOf(name: string): HTMLElement {
  const row = screen.getByText(name).closest('tr');
  if (row === null) throw new Error(`no row for ${name}`);
  return row;
}

beforeEach(() => {
  vi.mocked(showToast).mockClear();
});

describe('device marks', () => {
  it.each([
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)', true],
    ['Mozilla/5.0 (Linux; Android 14) Mobile Safari', true],
    ['SomeMOBILEApp/1.0', true],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit', false],
    [null, false],
  ])('%s → phone %s', (name, phone) => {
    expect(isMobileDevice(name)).toBe(phone);
  });
});

describe('device names', () => {
  it.each([
    [
      'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36',
      'Chrome on Linux',
    ],
    [
      'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36 Edg/120.0',
      'Edge on Windows',
    ],
    [
      'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Mobile/15E148 Safari/604.1',
      'Safari on iPhone',
    ],
    [
      'Mozilla/5.0 (Macintosh; Intel Mac OS X 14.1; rv:121.0) Gecko/20100101 Firefox/121.0',
      'Firefox on macOS',
    ],
    [
      'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15',
      'WebKit on Linux',
    ],
    ['Lumeno desktop', 'Lumeno desktop'],
  ])('%s → %s', (agent, name) => {
    expect(readableDevice(agent)).toBe(name);
  });
});

describe('the sessions table', () => {
  it('describes each session and marks this device', async () => {
    serve([
      CURRENT,
      session('b', { deviceName: null, ipAddress: null, deviceFingerprint: 'fp0123456789abcdef' }),
    ]);
    renderAt('/settings/sessions', <SessionsPage />);
    const current = await findRow('Lumeno desktop');
    expect(within(current).getByText('This device')).toBeInTheDocument();
    expect(within(current).getByText('5m ago')).toBeInTheDocument();
    expect(within(current).getByRole('button', { name: 'Revoke' })).toBeDisabled();
    expect(within(current).getByRole('button', { name: 'Revoke' })).toHaveAttribute(
      'title',
      'Sign out from this device using the profile page',
    );
    const other = rowOf('Unknown device');
    expect(within(other).getByText('Fingerprint: fp0123456789…')).toBeInTheDocument();
    expect(within(other).getByText('Unknown')).toBeInTheDocument();
    expect(within(other).getByText('-')).toBeInTheDocument();
  });

  it('shows the empty state when the service lists none', async () => {
    serve([]);
    renderAt('/settings/sessions', <SessionsPage />);
    expect(await screen.findByText('No active sessions')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Sign out all other sessions' })).toBeDisabled();
  });

  it('shows a load failure with its message', async () => {
    serve(
      Promise.reject(new ApiError(500, { code: 'X', message: 'Database away', traceId: 't1' })),
    );
    renderAt('/settings/sessions', <SessionsPage />);
    const card = await screen.findByRole('alert');
    expect(card).toHaveTextContent('Could not load your sessions');
    expect(card).toHaveTextContent('Database away');
  });

  it('goes to /login when the session is refused', async () => {
    serve(Promise.reject(new ApiError(401, { code: 'UNAUTHORIZED', message: 'no', traceId: '' })));
    const router = renderAt('/settings/sessions', <SessionsPage />);
    await waitFor(() => {
      expect(router.state.location.pathname).toBe('/login');
    });
  });
});

describe('revoking one session', () => {
  it('removes the row and announces it', async () => {
    const api = serve([CURRENT, session('b'), session('c')]);
    renderAt('/settings/sessions', <SessionsPage />);
    await userEvent.click(
      within(await findRow('Browser b')).getByRole('button', { name: 'Revoke' }),
    );
    expect(api.revoke).toHaveBeenCalledWith('b');
    await waitFor(() => {
      expect(screen.queryByText('Browser b')).not.toBeInTheDocument();
    });
    expect(screen.getByText('Browser c')).toBeInTheDocument();
    expect(showToast).toHaveBeenCalledWith('success', 'Session revoked');
  });

  it('runs one revocation at a time', async () => {
    const api = serve([CURRENT, session('b'), session('c')]);
    let finish: () => void = () => undefined;
    api.revoke.mockImplementationOnce(
      () =>
        new Promise((resolve) => {
          finish = () => {
            resolve({ revoked: true });
          };
        }),
    );
    renderAt('/settings/sessions', <SessionsPage />);
    await userEvent.click(
      within(await findRow('Browser b')).getByRole('button', { name: 'Revoke' }),
    );
    expect(within(rowOf('Browser b')).getByRole('button', { name: 'Revoking…' })).toBeDisabled();
    expect(within(rowOf('Browser c')).getByRole('button', { name: 'Revoke' })).toBeDisabled();
    finish();
    await waitFor(() => {
      expect(within(rowOf('Browser c')).getByRole('button', { name: 'Revoke' })).toBeEnabled();
    });
    expect(api.revoke).toHaveBeenCalledTimes(1);
  });

  it.each([
    [
      new ApiError(404, { code: 'NOT_FOUND', message: 'No such session.', traceId: '' }),
      'No such session.',
    ],
    [new Error(''), 'Could not revoke session'],
  ])('keeps the row when the service refuses (%s)', async (failure, text) => {
    const api = serve([CURRENT, session('b')]);
    api.revoke.mockRejectedValueOnce(failure);
    renderAt('/settings/sessions', <SessionsPage />);
    await userEvent.click(
      within(await findRow('Browser b')).getByRole('button', { name: 'Revoke' }),
    );
    await waitFor(() => {
      expect(showToast).toHaveBeenCalledWith('error', text);
    });
    expect(screen.getByText('Browser b')).toBeInTheDocument();
  });
});

describe('signing out every other session', () => {
  it('asks first, then keeps only this device', async () => {
    const api = serve([CURRENT, session('b'), session('c')]);
    renderAt('/settings/sessions', <SessionsPage />);
    await findRow('Browser b');
    await userEvent.click(screen.getByRole('button', { name: 'Sign out all other sessions' }));
    const dialog = screen.getByRole('dialog', { name: 'Sign out all other sessions?' });
    expect(api.revokeAll).not.toHaveBeenCalled();
    await userEvent.click(within(dialog).getByRole('button', { name: 'Sign out all others' }));
    expect(api.revokeAll).toHaveBeenCalledTimes(1);
    await waitFor(() => {
      expect(screen.queryByText('Browser b')).not.toBeInTheDocument();
    });
    expect(screen.queryByText('Browser c')).not.toBeInTheDocument();
    expect(screen.getByText('Lumeno desktop')).toBeInTheDocument();
    expect(showToast).toHaveBeenCalledWith('success', 'All other sessions signed out');
    expect(screen.getByRole('button', { name: 'Sign out all other sessions' })).toBeDisabled();
  });

  it('cannot start when only this device is listed', async () => {
    serve([CURRENT]);
    renderAt('/settings/sessions', <SessionsPage />);
    await findRow('Lumeno desktop');
    expect(screen.getByRole('button', { name: 'Sign out all other sessions' })).toBeDisabled();
  });

  it('keeps every row when the service refuses', async () => {
    const api = serve([CURRENT, session('b')]);
    api.revokeAll.mockRejectedValueOnce(
      new ApiError(500, { code: 'INTERNAL_ERROR', message: 'Try later.', traceId: '' }),
    );
    renderAt('/settings/sessions', <SessionsPage />);
    await findRow('Browser b');
    await userEvent.click(screen.getByRole('button', { name: 'Sign out all other sessions' }));
    await userEvent.click(screen.getByRole('button', { name: 'Sign out all others' }));
    await waitFor(() => {
      expect(showToast).toHaveBeenCalledWith('error', 'Try later.');
    });
    expect(screen.getByText('Browser b')).toBeInTheDocument();
  });
});

async function findRow(name: string): Promise<HTMLElement> {
  await screen.findByText(name);
  return rowOf(name);
}
