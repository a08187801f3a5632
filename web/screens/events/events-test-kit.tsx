// Test helpers for the event, share and public screens: a screen at a path
// inside a memory router (so route parameters and navigation are real), and
// service failures as the API client raises them.
import { render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { ApiError } from '../../core';

export function renderRoute(pattern: string, path: string, screen: ReactElement) {
  const router = createMemoryRouter(
    [
      { path: pattern, element: screen },
      { path: '*', element: <p>elsewhere</p> },
    ],
    { initialEntries: [path] },
  );
  render(<RouterProvider router={router} />);
  return router;
}

export function refusal(status: number, code: string, message = ''): ApiError {
  return new ApiError(status, { code, message, traceId: '' });
}

/** The item at `index`, failing the test when there is none. */
export function nth<T>(items: readonly T[], index: number): T {
  const item = items[index];
  if (item === undefined) throw new Error(`no item ${String(index)} of ${String(items.length)}`);
  return item;
}
