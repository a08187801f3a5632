// The face scan screens against a fake service: the result panel in its
// states, the album scan and the library scan from choosing a selfie to
// their results and failures, and a reopened scan.
import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactElement } from 'react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, showToast } from '../../core';
import { Landed } from '../auth/auth-test-kit';
import { AlbumScanPage } from './AlbumScanPage';
import { LibraryScanPage } from './LibraryScanPage';
import { ScanResultPanel } from './ScanResultPanel';
import { ScanSessionPage } from './ScanSessionPage';
import type { ScanSession } from './scan-session';
import { uploadLibrarySelfie } from './library-selfie';
import { SelfiePutError, uploadSelfie } from './upload-selfie';

const fake = vi.hoisted(() => ({ api: {} }));
vi.mock('../../core/api/get-service-api', () => ({
  getServiceApi: () => fake.api,
  installApiFactory: () => undefined,
}));
vi.mock('../../core', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core')>()),
  showToast: vi.fn(),
}));
vi.mock('./upload-selfie', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./upload-selfie')>()),
  uploadSelfie: vi.fn(),
}));
vi.mock('./library-selfie', () => ({ uploadLibrarySelfie: vi.fn() }));

const SELFIE = new File(['jpeg'], 'me.jpg', { type: 'image/jpeg' });

function done(extra: Partial<ScanSession> = {}): ScanSession {
  return {
    id: 's1',
    status: 'completed',
    matchCount: 0,
    results: [],
    resultFileIds: null,
    ...extra,
  };
}

function serve(session: ScanSession | Error) {
  const answer = () =>
    session instanceof Error ? Promise.reject(session) : Promise.resolve(session);
  const api = {
    face: {
      scanAlbum: vi.fn(() => Promise.resolve({ id: 's1' })),
      scanLibrary: vi.fn(() => Promise.resolve({ id: 's1' })),
      getSession: vi.fn(answer),
    },
    files: {
      thumbnailUrl: vi.fn((id: string) => Promise.resolve({ url: `https://img/${id}` })),
      downloadUrl: vi.fn((id: string) => Promise.resolve({ downloadUrl: 'x', name: `${id}.jpg` })),
      thumbnailUrls: vi.fn((ids: string[]) =>
        Promise.resolve(ids.map((id) => ({ id, url: `https://img/${id}` }))),
      ),
    },
  };
  fake.api = api;
  return api;
}

function renderAt(path: string, route: string, element: ReactElement) {
  const router = createMemoryRouter(
    [
      { path: route, element },
      { path: '*', element: <Landed /> },
    ],
    { initialEntries: ['/before', path] },
  );
  render(<RouterProvider router={router} />);
  return userEvent.setup();
}

async function chooseSelfie(user: ReturnType<typeof userEvent.setup>, file: File = SELFIE) {
  await user.upload(screen.getByTestId('selfie-input'), file);
}

beforeEach(() => {
  vi.clearAllMocks();
  URL.createObjectURL = vi.fn(() => 'blob:selfie');
  URL.revokeObjectURL = vi.fn();
  vi.mocked(uploadSelfie).mockResolvedValue('selfie-file');
  vi.mocked(uploadLibrarySelfie).mockResolvedValue('selfie-file');
});

describe('the result panel', () => {
  function show(session: ScanSession) {
    const reset = vi.fn();
    render(
      <RouterProvider
        router={createMemoryRouter([
          { path: '/', element: <ScanResultPanel session={session} onReset={reset} /> },
        ])}
      />,
    );
    return reset;
  }

  it('shows the bare file ids as tiles without a score, each named once known', async () => {
    serve(done());
    show(done({ matchCount: 3, resultFileIds: ['a', 'b', 'c'] }));
    expect(screen.getByRole('heading', { name: 'Found 3 photos' })).toBeInTheDocument();
    expect(await screen.findByRole('link', { name: 'c.jpg' })).toHaveAttribute(
      'href',
      '/photos/albums',
    );
    expect(screen.getAllByRole('link')).toHaveLength(3);
    expect(screen.queryByText(/% match/)).not.toBeInTheDocument();
  });

  it('scores the results it has', async () => {
    serve(done());
    show(done({ matchCount: 1, results: [{ fileId: 'a', similarity: 0.914 }] }));
    expect(await screen.findByText('91% match')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Found 1 photo' })).toBeInTheDocument();
  });

  it.each([
    [done(), 'No matches found', /couldn't find any photos in this album/, 'Scan another'],
    [
      done({ status: 'failed', error: 'Matcher offline' }),
      'Scan failed',
      /Matcher offline/,
      'Try another selfie',
    ],
    [
      done({ status: 'failed', error: null }),
      'Scan failed',
      /Something went wrong while scanning/,
      'Try another selfie',
    ],
  ])('an ended session: %#', async (session, title, text, again) => {
    const reset = show(session);
    expect(screen.getByRole('heading', { name: title })).toBeInTheDocument();
    expect(screen.getByText(text)).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: again }));
    expect(reset).toHaveBeenCalled();
  });

  it.each([
    ['pending', 'Queued - starting shortly.'],
    ['running', /Detecting faces and searching the album/],
  ])('a %s session shows the work in progress', (status, text) => {
    show(done({ status }));
    expect(screen.getByText('Scanning your photos…')).toBeInTheDocument();
    expect(screen.getByText(text)).toBeInTheDocument();
  });
});

describe('the album scan', () => {
  const open = () =>
    renderAt('/photos/albums/al1/scan', '/photos/albums/:id/scan', <AlbumScanPage />);

  it('scans the album with the uploaded selfie and shows what it found', async () => {
    const api = serve(done({ matchCount: 1, results: [{ fileId: 'f1', similarity: 0.5 }] }));
    const user = open();
    expect(screen.getByRole('button', { name: 'Find my photos' })).toBeDisabled();
    await chooseSelfie(user);
    expect(screen.getByRole('img', { name: 'Selfie preview' })).toBeInTheDocument();
    expect(screen.getByText('Click or drop to choose a different photo')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Find my photos' }));
    expect(await screen.findByText('50% match')).toBeInTheDocument();
    expect(uploadSelfie).toHaveBeenCalledWith(SELFIE);
    expect(api.face.scanAlbum).toHaveBeenCalledWith('al1', 'selfie-file');
    await user.click(screen.getByRole('button', { name: 'Scan another' }));
    expect(screen.getByText('Drop a selfie here, or click to browse')).toBeInTheDocument();
  });

  it.each([
    [
      () => vi.mocked(uploadSelfie).mockRejectedValue(new SelfiePutError(403)),
      'selfie upload failed (403)',
    ],
    [() => vi.mocked(uploadSelfie).mockRejectedValue(new Error('')), 'Scan failed'],
  ])('shows a failed start in a banner (%#)', async (arrange, text) => {
    arrange();
    serve(done());
    const user = open();
    await chooseSelfie(user);
    await user.click(screen.getByRole('button', { name: 'Find my photos' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
  });

  it('leaves for /login when a poll is refused as unauthorised', async () => {
    serve(new ApiError(401, { code: 'UNAUTHORIZED', message: 'Unauthorized', traceId: '' }));
    const user = open();
    await chooseSelfie(user);
    await user.click(screen.getByRole('button', { name: 'Find my photos' }));
    expect(await screen.findByTestId('landed')).toHaveTextContent('/login');
  });
});

describe('the library scan', () => {
  const open = () => renderAt('/photos/scan', '/photos/scan', <LibraryScanPage />);

  it('refuses a file that is not a photo', async () => {
    serve(done());
    const user = userEvent.setup({ applyAccept: false });
    renderAt('/photos/scan', '/photos/scan', <LibraryScanPage />);
    await chooseSelfie(user, new File(['%PDF'], 'cv.pdf', { type: 'application/pdf' }));
    expect(screen.getByRole('alert')).toHaveTextContent('Please choose a photo.');
    expect(screen.getByRole('button', { name: 'Choose selfie' })).toBeInTheDocument();
  });

  it('finds matches, with every thumbnail in one request', async () => {
    const api = serve(
      done({
        matchCount: 2,
        results: [
          { fileId: 'f1', similarity: 0.876, albumName: 'Beach day' },
          { fileId: 'f2', similarity: 0.61 },
        ],
      }),
    );
    const user = open();
    await chooseSelfie(user);
    expect(screen.getByRole('img', { name: 'Selected selfie' })).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Find matches' }));
    const found = await screen.findByRole('region', { name: 'Matches' });
    expect(within(found).getByRole('heading')).toHaveTextContent('Found 2 matches');
    expect(within(found).getByText('88% match')).toBeInTheDocument();
    expect(within(found).getByText('Beach day')).toBeInTheDocument();
    expect(api.face.scanLibrary).toHaveBeenCalledWith('selfie-file');
    expect(api.files.thumbnailUrls).toHaveBeenCalledTimes(1);
    expect(api.files.thumbnailUrls).toHaveBeenCalledWith(['f1', 'f2']);
  });

  it('says so when nothing matched', async () => {
    serve(done());
    const user = open();
    await chooseSelfie(user);
    await user.click(screen.getByRole('button', { name: 'Find matches' }));
    expect(await screen.findByText('No matches found. Try another photo.')).toBeInTheDocument();
    expect(showToast).toHaveBeenCalledWith(
      'info',
      'No matches found',
      'Try a clearer selfie with one face in frame.',
    );
  });

  it.each([
    [() => undefined, done({ status: 'failed', error: 'No matcher here.' }), 'No matcher here.'],
    [
      () => vi.mocked(uploadLibrarySelfie).mockRejectedValue(new Error('boom')),
      done(),
      'Selfie upload failed',
    ],
  ])('shows a failure (%#)', async (arrange, session, text) => {
    arrange();
    serve(session);
    const user = open();
    await chooseSelfie(user);
    await user.click(screen.getByRole('button', { name: 'Find matches' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(screen.getByRole('button', { name: 'Find matches' })).toBeEnabled();
  });
});

describe('a reopened scan', () => {
  it('reads the session once and goes back on "Scan another"', async () => {
    const api = serve(done({ createdAt: '2031-05-04T10:00:00Z' }));
    const user = renderAt('/photos/scan/s1', '/photos/scan/:sessionId', <ScanSessionPage />);
    expect(screen.getByText('Loading scan…')).toBeInTheDocument();
    expect(await screen.findByText(/^Ran /)).toBeInTheDocument();
    expect(api.face.getSession).toHaveBeenCalledTimes(1);
    await user.click(screen.getByRole('button', { name: 'Scan another' }));
    expect(await screen.findByTestId('landed')).toHaveTextContent('/before');
  });

  it('shows a load failure with its reference and "Try again"', async () => {
    serve(new ApiError(404, { code: 'NOT_FOUND', message: 'Scan not found.', traceId: 'tr-4' }));
    renderAt('/photos/scan/s1', '/photos/scan/:sessionId', <ScanSessionPage />);
    const card = await screen.findByRole('alert');
    expect(card).toHaveTextContent('Could not load scan');
    expect(card).toHaveTextContent('Scan not found.');
    expect(card).toHaveTextContent('Reference tr-4');
    expect(screen.getByRole('button', { name: 'Try again' })).toBeInTheDocument();
  });
});
