// The activity screen against a fake service facade: the filter asks the
// service again, the search narrows what was loaded, and the empty and
// failure states.
import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core';
import { ActivityPage } from './ActivityPage';
import { renderAt } from './settings-test-kit';
import type { ActivityRecord } from './use-activity';

const fake = vi.hoisted(() => ({ api: {} }));
vi.mock('../../core', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core')>()),
  getServiceApi: () => fake.api,
}));

const now = Date.now();
const ROWS: ActivityRecord[] = [
  {
    id: '1',
    action: 'auth.login',
    entityType: 'session',
    createdAt: new Date(now).toISOString(),
    ipAddress: '10.0.0.7',
  },
  {
    id: '2',
    action: 'album.create',
    entityType: 'album',
    createdAt: new Date(now - 60_000).toISOString(),
  },
];

function serve(answer: (query: { type: string; limit: number }) => Promise<unknown>) {
  const list = vi.fn(answer);
  fake.api = { activity: { list } };
  return list;
}

describe('the activity screen', () => {
  it('loads 100 rows per filter and asks again when the filter changes', async () => {
    const list = serve(({ type }) =>
      Promise.resolve(type === 'album' ? ROWS.filter((r) => r.action.startsWith('album.')) : ROWS),
    );
    renderAt('/settings/activity', <ActivityPage />);
    expect(await screen.findByText('Signed in')).toBeInTheDocument();
    expect(screen.getByText('IP 10.0.0.7')).toBeInTheDocument();
    expect(list).toHaveBeenLastCalledWith({ type: 'all', limit: 100 });

    await userEvent.click(screen.getByRole('tab', { name: 'Albums' }));
    expect(list).toHaveBeenLastCalledWith({ type: 'album', limit: 100 });
    await waitFor(() => {
      expect(screen.queryByText('Signed in')).not.toBeInTheDocument();
    });
    expect(screen.getByText('Created album')).toBeInTheDocument();
  });

  it('searches the loaded rows, and Clear resets search and filter', async () => {
    const list = serve(() => Promise.resolve(ROWS));
    renderAt('/settings/activity', <ActivityPage />);
    await screen.findByText('Signed in');
    await userEvent.click(screen.getByRole('tab', { name: 'Sign-ins' }));
    const calls = list.mock.calls.length;

    await userEvent.type(screen.getByRole('searchbox', { name: 'Search activity' }), 'created');
    expect(screen.getByText('Created album')).toBeInTheDocument();
    expect(screen.queryByText('Signed in')).not.toBeInTheDocument();
    expect(list).toHaveBeenCalledTimes(calls);

    await userEvent.type(screen.getByRole('searchbox', { name: 'Search activity' }), ' nothing');
    expect(screen.getByText('Nothing matches that search')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Clear' }));
    expect(screen.getByRole('searchbox', { name: 'Search activity' })).toHaveValue('');
    expect(screen.getByRole('tab', { name: 'All' })).toHaveAttribute('aria-selected', 'true');
    expect(list).toHaveBeenLastCalledWith({ type: 'all', limit: 100 });
    expect(await screen.findByText('Signed in')).toBeInTheDocument();
  });

  it('says so when there is no activity at all', async () => {
    serve(() => Promise.resolve([]));
    renderAt('/settings/activity', <ActivityPage />);
    expect(await screen.findByText('No activity yet')).toBeInTheDocument();
  });

  it('shows a load failure with its message', async () => {
    serve(() =>
      Promise.reject(new ApiError(500, { code: 'X', message: 'Log store away', traceId: '' })),
    );
    renderAt('/settings/activity', <ActivityPage />);
    const card = await screen.findByRole('alert');
    expect(card).toHaveTextContent('Could not load your activity');
    expect(card).toHaveTextContent('Log store away');
  });

  it('goes to /login when the session is refused', async () => {
    serve(() =>
      Promise.reject(new ApiError(403, { code: 'FORBIDDEN', message: 'no', traceId: '' })),
    );
    const router = renderAt('/settings/activity', <ActivityPage />);
    await waitFor(() => {
      expect(router.state.location.pathname).toBe('/login');
    });
  });
});
