// Test helpers for the photo screens: file records and a screen rendered at a
// path inside a memory router.
import { render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import type { FileRecord } from './file-record';

export function photo(id: string, extra: Partial<FileRecord> = {}): FileRecord {
  return {
    id,
    name: `${id}.jpg`,
    sizeBytes: 2048,
    mimeType: 'image/jpeg',
    createdAt: '2024-05-01T10:00:00.000Z',
    isFavorite: false,
    ...extra,
  };
}

export function photos(count: number, prefix = 'p'): FileRecord[] {
  return Array.from({ length: count }, (_, i) => photo(`${prefix}${String(i)}`));
}

export function renderAt(path: string, screen: ReactElement, pattern = path) {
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

/** A promise with its settle functions, for answers the test releases by hand. */
export function deferred<T>() {
  let resolve: (value: T) => void = () => undefined;
  let reject: (error: unknown) => void = () => undefined;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}
