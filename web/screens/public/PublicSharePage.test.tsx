// The public shared-album page against a fake service facade: album codes,
// dead links, the password gate, and the share's files with their own
// thumbnails and download addresses.
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { refusal } from '../events/events-test-kit';
import { normalAlbumCode } from './album-code';
import type { PublicShare } from './public-record';
import { PublicSharePage } from './PublicSharePage';

const fake = vi.hoisted(() => ({ api: {} }));
vi.mock('../../core', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core')>()),
  getServiceApi: () => fake.api,
}));

const SHARE: PublicShare = {
  album: {
    id: 'al1',
    name: 'Beach day',
    description: null,
    coverFileId: null,
    ownerName: 'Ada',
    photoCount: 1,
  },
  scope: 'full',
  requiresPassword: false,
  pinRequired: false,
  restricted: false,
  canDownload: true,
};

function serve(metadata: () => Promise<PublicShare>) {
  const sharing = {
    metadata: vi.fn(metadata),
    unlock: vi.fn(() => Promise.resolve({ unlocked: true, grant: 'g7' })),
    files: vi.fn<(token: string, query: unknown, options?: unknown) => Promise<unknown>>(() =>
      Promise.resolve({
        data: [
          {
            id: 'f1',
            name: 'sunset.jpg',
            hiddenName: false,
            sizeBytes: 2048,
            canDownload: true,
            thumbnailUrl: 'https://cdn.example/f1.jpg',
            downloadUrl: 'https://storage.example/f1',
          },
        ],
        meta: { nextCursor: null, restricted: false },
      }),
    ),
  };
  fake.api = { sharing };
  return sharing;
}

function open(path: string) {
  const router = createMemoryRouter([{ path: '/shared/:token?', element: <PublicSharePage /> }], {
    initialEntries: [path],
  });
  render(<RouterProvider router={router} />);
  return router;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('album codes', () => {
  it.each([
    ['k7qx-m2pa', 'K7QXM2PA'],
    [' K7QX M2PA ', 'K7QXM2PA'],
    ['K7QXM2P', null],
    ['K7QXM2P0', null],
  ])('%j reads as %s', (typed, code) => {
    expect(normalAlbumCode(typed)).toBe(code);
  });

  it('opens the album a typed code names', async () => {
    const sharing = serve(() => Promise.resolve(SHARE));
    const router = open('/shared');
    const form = screen.getByRole('form', { name: 'Enter an album code' });
    await userEvent.type(within(form).getByLabelText('Album code'), 'abc');
    await userEvent.click(within(form).getByRole('button', { name: 'Open album' }));
    expect(within(form).getByRole('alert')).toHaveTextContent(
      'An album code has 8 letters and digits.',
    );
    await userEvent.clear(within(form).getByLabelText('Album code'));
    await userEvent.type(within(form).getByLabelText('Album code'), 'k7qx-m2pa');
    await userEvent.click(within(form).getByRole('button', { name: 'Open album' }));
    expect(router.state.location.pathname).toBe('/shared/K7QXM2PA');
    expect(await screen.findByText('sunset.jpg')).toBeInTheDocument();
    expect(sharing.metadata).toHaveBeenCalledWith('K7QXM2PA', undefined);
  });
});

describe('a share link', () => {
  it.each([
    [
      refusal(404, 'NOT_FOUND', 'This link or code is not valid.'),
      'This link or code is not valid.',
      true,
    ],
    [refusal(410, 'CODE_EXPIRED', ''), 'This share link is invalid, revoked, or expired.', true],
    [
      refusal(403, 'ANON_VIEW_DISABLED', 'x'),
      'This album is not available for public viewing.',
      false,
    ],
    [new Error(''), 'Could not load this shared album.', false],
  ])('%s shows "%s"', async (failure, text, offersCode) => {
    serve(() => Promise.reject(failure));
    open('/shared/tok1');
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.queryByRole('form', { name: 'Have an album code?' }) !== null).toBe(offersCode);
  });

  it('unlocks a password, then shows the files with their thumbnails and downloads', async () => {
    const sharing = serve(() => Promise.resolve({ ...SHARE, requiresPassword: true }));
    const opened = vi.fn();
    vi.stubGlobal('open', opened);
    open('/shared/tok1');
    const gate = await screen.findByRole('form', { name: 'This album is password protected' });
    expect(sharing.files).not.toHaveBeenCalled();
    sharing.metadata.mockImplementation(() => Promise.resolve(SHARE));
    await userEvent.type(within(gate).getByPlaceholderText('Enter password'), 'pw');
    await userEvent.click(within(gate).getByRole('button', { name: 'Unlock' }));
    expect(await screen.findByRole('img', { name: 'sunset.jpg' })).toHaveAttribute(
      'src',
      'https://cdn.example/f1.jpg',
    );
    expect(screen.getByText('Shared by Ada')).toBeInTheDocument();
    expect(sharing.unlock).toHaveBeenCalledWith('tok1', 'pw');
    expect(sharing.files).toHaveBeenCalledWith(
      'tok1',
      { limit: 100, before: undefined, albumPin: undefined },
      { headers: { 'x-unlock-grant': 'g7' } },
    );
    await userEvent.click(screen.getByRole('button', { name: 'Download' }));
    await waitFor(() => {
      expect(opened).toHaveBeenCalledWith(
        'https://storage.example/f1',
        '_blank',
        'noopener,noreferrer',
      );
    });
  });
});
