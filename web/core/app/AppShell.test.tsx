// The frame's profile guard and drawer, against the real API client over a
// fake transport: signed-out users go to "/login", unverified ones to
// "/verify-email", and the drawer closes when the path changes.
import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { describe, expect, it } from 'vitest';
import { ApiClient } from '../api/client';
import { installApiFactory } from '../api/get-service-api';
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

describe('profile guard', () => {
  it.each([
    ['a refused session', 401, null, '/login'],
    ['an unverified address', 200, { ...PROFILE, emailVerified: false }, '/verify-email'],
  ])('sends %s to %s', async (_case, status, data, target) => {
    serveProfile(status, data);
    const router = renderAt('/photos/albums');
    await expect.poll(() => router.state.location.pathname).toBe(target);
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
});
