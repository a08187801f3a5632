// The route table as the router serves it: redirects and paths the program owns.
import { render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { beforeAll, describe, expect, it } from 'vitest';
import { ApiClient } from '../api/client';
import { installApiFactory } from '../api/get-service-api';
import { isAppRoute } from './route-table';
import { appRoutes } from './router';

beforeAll(() => {
  // The frame asks for the profile; leaving it pending keeps these tests about routing.
  installApiFactory(
    () =>
      new ApiClient({
        baseUrl: '',
        transport: () => new Promise(() => undefined),
        getToken: () => null,
      }),
  );
});

function renderAt(path: string) {
  const router = createMemoryRouter(appRoutes(), {
    initialEntries: ['/start', path],
    initialIndex: 1,
  });
  render(<RouterProvider router={router} />);
  return router;
}

describe('redirects', () => {
  it.each([
    ['/search?q=beach', '/photos/search', '?q=beach'],
    ['/admin/users/3', '/photos', ''],
    ['/home', '/photos', ''],
  ])('%s lands on %s%s, replacing the entry', async (from, pathname, search) => {
    const router = renderAt(from);
    await expect.poll(() => router.state.location).toMatchObject({ pathname, search });
    expect(router.state.historyAction).toBe('REPLACE');
  });
});

describe('isAppRoute', () => {
  it.each([
    ['/photos/albums/abc', true],
    ['/photos/albums/abc/scan', true],
    ['/admin/anything/deep', true],
    ['/e/summer-party', true],
    ['/dev', true],
    ['/terms', false],
    ['/notifications', false],
    ['/photos/albums/abc/extra/deep', false],
  ])('%s → %s', (path, expected) => {
    expect(isAppRoute(path)).toBe(expected);
  });
});

describe('screens with a frame of their own while their code loads', () => {
  it.each([
    ['/verify-email?token=t1', 'Verify your email', 'Checking your account…'],
    ['/reset-password?token=t1', 'Reset password', 'Choose a new password for your account.'],
  ])('%s shows its frame at once', (path, title, subtitle) => {
    renderAt(path);
    expect(screen.getByRole('heading', { name: title })).toBeInTheDocument();
    expect(screen.getByText(subtitle)).toBeInTheDocument();
    expect(screen.getByRole('status')).toHaveTextContent('Loading…');
  });
});
