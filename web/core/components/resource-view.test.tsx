// One resource on screen: placeholder, error card with retry, content, and
// the way to "/login" when the session is refused.
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../api/errors';
import { useResource } from '../data/use-resource';
import { ResourceView } from './resource-view';

function Screen({ load }: { load: () => Promise<string> }) {
  const resource = useResource('', load);
  return (
    <ResourceView resource={resource} errorTitle="Could not load the thing">
      {(text) => <p>{text}</p>}
    </ResourceView>
  );
}

function renderScreen(load: () => Promise<string>) {
  const router = createMemoryRouter(
    [
      { path: '/thing', element: <Screen load={load} /> },
      { path: '*', element: <p>elsewhere</p> },
    ],
    { initialEntries: ['/thing?tab=2'] },
  );
  render(<RouterProvider router={router} />);
  return router;
}

describe('ResourceView', () => {
  it('shows the placeholder, then the error with its reference, then the content after "Try again"', async () => {
    const load = vi
      .fn<() => Promise<string>>()
      .mockRejectedValueOnce(new ApiError(500, { code: 'X', message: 'Down.', traceId: 'tr-9' }))
      .mockResolvedValueOnce('the thing');
    renderScreen(load);
    expect(screen.getByRole('status', { name: 'Loading' })).toBeInTheDocument();
    const card = await screen.findByRole('alert');
    expect(card).toHaveTextContent('Could not load the thing');
    expect(card).toHaveTextContent('Down.');
    expect(card).toHaveTextContent('Reference tr-9');
    await userEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(await screen.findByText('the thing')).toBeInTheDocument();
  });

  it('keeps the placeholder and leaves for /login when the session is refused', async () => {
    const router = renderScreen(() =>
      Promise.reject(new ApiError(401, { code: 'UNAUTHORIZED', message: 'no', traceId: '' })),
    );
    await waitFor(() => {
      expect(router.state.location.pathname).toBe('/login');
    });
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });

  it('shows an album PIN refusal as an error, not as a lost session', async () => {
    const router = renderScreen(() =>
      Promise.reject(
        new ApiError(403, { code: 'ALBUM_PIN_REQUIRED', message: 'PIN needed.', traceId: 't' }),
      ),
    );
    expect(await screen.findByRole('alert')).toHaveTextContent('PIN needed.');
    expect(router.state.location.pathname).toBe('/thing');
  });
});
