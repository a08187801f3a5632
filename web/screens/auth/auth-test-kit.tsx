// Test helpers for the authentication screens: screens rendered at a path in
// a memory router, with every other path showing where the screen went.
import { render } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactElement } from 'react';
import { createMemoryRouter, RouterProvider, useLocation } from 'react-router';

export function Landed() {
  const { pathname, search } = useLocation();
  return <p data-testid="landed">{pathname + search}</p>;
}

/** Renders `screens` (route path → element) starting at `path`. */
export function renderScreens(path: string, screens: Record<string, ReactElement>) {
  const router = createMemoryRouter(
    [
      ...Object.entries(screens).map(([route, element]) => ({ path: route, element })),
      { path: '*', element: <Landed /> },
    ],
    { initialEntries: [path] },
  );
  render(<RouterProvider router={router} />);
  return userEvent.setup();
}
