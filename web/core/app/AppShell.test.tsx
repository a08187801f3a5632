// The frame's profile guard and drawer, against the real API client over a
// fake transport: signed-out users go to "/login", unverified ones to
// "/verify-email"; the drawer and the menus keep the keyboard in hand.
import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { describe, expect, it } from 'vitest';
import { ApiClient } from '../api/client';
import { installApiFactory } from '../api/get-service-api';
import type { UserProfile } from '../api/service-api';
import { publishProfile } from '../data/use-profile';
import { appRoutes } from './router';

function serveProfile(status: number, data: unknown) {
  const body =
    status === 200
      ? { success: true, data }
      : { success: false, error: { code: 'UNAUTHORIZED', message: 'Sign in again.' } };
  installApiFactory(
    () =>
      new ApiClient({
        baseUrl: '',
        transport: () => Promise.resolve(Response.json(body, { status })),
        getToken: () => null,
      }),
  );
}

function renderAt(path: string) {
  const router = createMemoryRouter(appRoutes(), { initialEntries: [path] });
  render(<RouterProvider router={router} />);
  return router;
}

const PROFILE = {
  id: 'u1',
  name: 'Ada Lovelace',
  email: 'ada@example.test',
  emailVerified: true,
  role: 'user',
};

const PROFILE_RECORD: UserProfile = {
  ...PROFILE,
  createdAt: '2025-01-01T00:00:00Z',
  accountType: null,
  profession: null,
  phone: null,
  phoneVerified: false,
  phoneVerifiedChannel: null,
};

describe('profile guard', () => {
  it.each([
    ['a refused session', 401, null, '/login'],
    ['an unverified address', 200, { ...PROFILE, emailVerified: false }, '/verify-email'],
  ])('sends %s to %s', async (_case, status, data, target) => {
    serveProfile(status, data);
    const router = renderAt('/photos/albums?sort=name');
    await expect.poll(() => router.state.location.pathname).toBe(target);
    // Signing in again comes back to where the session ended.
    if (target === '/login') {
      expect(router.state.location.search).toBe('?next=%2Fphotos%2Falbums%3Fsort%3Dname');
    }
  });

  it('keeps a verified user in place and shows their initials', async () => {
    serveProfile(200, PROFILE);
    const router = renderAt('/settings/app');
    expect(await screen.findAllByText('AL')).not.toHaveLength(0);
    expect(router.state.location.pathname).toBe('/settings/app');
  });
});

describe('drawer', () => {
  it('opens from the menu button and closes when a link changes the path', async () => {
    serveProfile(200, PROFILE);
    const router = renderAt('/settings/app');
    await userEvent.click(await screen.findByRole('button', { name: 'Open menu' }));
    const drawer = await screen.findByRole('dialog');
    await userEvent.click(within(drawer).getByRole('link', { name: /Albums/ }));

    expect(router.state.location.pathname).toBe('/photos/albums');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('takes the focus, keeps Tab inside, and gives it back to the menu button on Escape', async () => {
    const user = userEvent.setup();
    serveProfile(200, PROFILE);
    renderAt('/settings/app');
    const open = await screen.findByRole('button', { name: 'Open menu' });
    await user.click(open);
    const drawer = screen.getByRole('dialog', { name: 'Navigation menu' });
    const close = within(drawer).getByRole('button', { name: 'Close menu' });
    expect(close).toHaveFocus();
    await user.tab({ shift: true });
    expect(within(drawer).getByRole('link', { name: 'Contact support' })).toHaveFocus();
    await user.tab();
    expect(close).toHaveFocus();

    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(open).toHaveFocus();
  });
});

describe('header menus', () => {
  it('closes the user menu on Escape, back on its button, and shows a saved new name at once', async () => {
    const user = userEvent.setup();
    serveProfile(200, PROFILE);
    renderAt('/settings/app');
    const trigger = await screen.findByRole('button', { name: 'Account menu' });
    await screen.findAllByText('AL');
    await user.click(trigger);
    expect(screen.getByRole('menuitem', { name: 'Profile' })).toHaveFocus();
    expect(screen.getByRole('menu')).toHaveTextContent('Ada Lovelace');
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(trigger).toHaveFocus();

    act(() => {
      publishProfile({ ...PROFILE_RECORD, name: 'Grace Hopper' });
    });
    expect(await screen.findAllByText('GH')).not.toHaveLength(0);
    await user.click(trigger);
    expect(screen.getByRole('menu')).toHaveTextContent('Grace Hopper');
  });
});
