// "Add photos" with a fake upload driver and service facade, real SHA-256:
// folder drops and acceptance, the duplicate check and its notice, progress
// and the closing line, the close guard, and "Retry failed".
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type {
  BrowserUploadItem,
  StatusPatch,
  UploadOptions,
} from '../../upload/browser/upload-file';
import { AddPhotosDialog } from './AddPhotosDialog';
import { sha256Hex } from './file-hash';

type Fn = ReturnType<typeof vi.fn>;
const fake = vi.hoisted(() => ({
  api: {} as Record<string, Record<string, Fn>>,
  upload: vi.fn(),
  cancel: vi.fn(),
}));
vi.mock('../../core/api/get-service-api', () => ({ getServiceApi: () => fake.api }));
vi.mock('../../upload/browser/upload-file', () => ({
  uploadFilesInBrowser: fake.upload,
  cancelUpload: fake.cancel,
}));

type Drive = (
  items: readonly BrowserUploadItem[],
  options: UploadOptions<BrowserUploadItem>,
) => Promise<void>;

/** The driver ends every item "done", or as `outcome` says. */
function driveWith(
  outcome: (item: BrowserUploadItem) => StatusPatch = () => ({ status: 'done', progress: 100 }),
): Drive {
  return async (items, options) => {
    for (const item of items) {
      if (options.shouldSkip?.(item) === true) continue;
      options.onStatus(item, { status: 'uploading', progress: 0 });
      await Promise.resolve();
      options.onStatus(item, outcome(item));
    }
  };
}

function serve(inAlbum: string[] = []) {
  fake.api = {
    files: {
      duplicateCheck: vi.fn((body: { hashes: string[] }) =>
        Promise.resolve({
          matches: body.hashes.filter((h) => inAlbum.includes(h)).map((hash) => ({ hash })),
        }),
      ),
    },
    auth: {
      profile: vi.fn(() =>
        Promise.resolve({ id: 'me', name: 'Me', email: 'm@x.test', limits: { imageQuality: 0.8 } }),
      ),
    },
  };
  return fake.api;
}

const image = (name: string, body = name) => new File([body], name, { type: 'image/jpeg' });

/** A drop of one folder as the browser hands it over: entries to walk. */
function folderDrop(folder: string, files: File[]) {
  const fileEntry = (file: File) => ({
    isFile: true,
    isDirectory: false,
    name: file.name,
    file: (ok: (f: File) => void) => {
      ok(file);
    },
  });
  let handedOut = false;
  const dir = {
    isFile: false,
    isDirectory: true,
    name: folder,
    createReader: () => ({
      readEntries: (ok: (entries: unknown[]) => void) => {
        ok(handedOut ? [] : files.map(fileEntry));
        handedOut = true;
      },
    }),
  };
  return { items: [{ kind: 'file', webkitGetAsEntry: () => dir }], files: [] };
}

function open(props: Partial<Parameters<typeof AddPhotosDialog>[0]> = {}) {
  const onClose = vi.fn();
  const onFirstUploaded = vi.fn();
  // A data router: leaving mid-run is held by the router's blocker.
  const router = createMemoryRouter([
    {
      path: '/',
      element: (
        <AddPhotosDialog
          isOpen
          albumId="al"
          albumName="Trip"
          albumPin="2468"
          onClose={onClose}
          onFirstUploaded={onFirstUploaded}
          {...props}
        />
      ),
    },
  ]);
  render(<RouterProvider router={router} />);
  return { onClose, onFirstUploaded };
}

const dropZone = () => screen.getByText('Drop photos here');

beforeEach(() => {
  fake.upload.mockReset();
  fake.cancel.mockReset();
});

describe('Add photos', () => {
  it('walks a dropped folder, skips the text file, and uploads the five images with their paths', async () => {
    serve();
    fake.upload.mockImplementation(driveWith());
    const { onFirstUploaded } = open();
    const files = ['a', 'b', 'c', 'd', 'e'].map((n) => image(`${n}.jpg`));
    const notes = new File(['x'], 'notes.txt', { type: 'text/plain' });
    fireEvent.drop(dropZone(), { dataTransfer: folderDrop('Holiday', [...files, notes]) });
    expect(await screen.findByText('5 photos added to Trip')).toBeInTheDocument();
    expect(screen.getByText('1 file skipped (1 not images)')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'See which' }));
    expect(
      screen.getByText('notes.txt is a text file - albums take photos and images only.'),
    ).toBeInTheDocument();
    expect(screen.getByText('Holiday/a.jpg')).toBeInTheDocument();
    const [items, options] = fake.upload.mock.calls[0] as [
      BrowserUploadItem[],
      UploadOptions<BrowserUploadItem>,
    ];
    expect(items).toHaveLength(5);
    expect(options).toMatchObject({
      albumId: 'al',
      albumPin: '2468',
      concurrency: 3,
      optimise: { tier: 'original', quality: 0.8, concurrency: 3 },
      skipMessage: 'Already in this album',
    });
    const [first] = items;
    const [firstFile] = files;
    if (first === undefined || firstFile === undefined) throw new Error('nothing uploaded');
    expect(options.resolveSourceSha256?.(first)).toBe(await sha256Hex(firstFile));
    expect(onFirstUploaded).toHaveBeenCalledTimes(1);
    expect(screen.getByText(/5\/5 · /)).toBeInTheDocument();
  });

  it('leaves out the photos the album already has and names them', async () => {
    const files = ['a', 'b', 'c', 'd', 'e'].map((n) => image(`${n}.jpg`));
    const known = await Promise.all(files.slice(0, 4).map((f) => sha256Hex(f)));
    const api = serve(known as string[]);
    fake.upload.mockImplementation(driveWith());
    open();
    const input = screen.getByTestId('browse-files');
    await userEvent.upload(input, files);
    expect(await screen.findByText('1 photo added to Trip')).toBeInTheDocument();
    expect(screen.getByText('Some photos were skipped.')).toBeInTheDocument();
    expect(
      screen.getByText(
        /a\.jpg, b\.jpg, c\.jpg and 1 more were skipped - this album already has them\./,
      ),
    ).toBeInTheDocument();
    expect(api.files?.duplicateCheck).toHaveBeenCalledWith(
      { albumId: 'al', hashes: expect.arrayContaining(known) as unknown },
      { headers: { 'x-album-pin': '2468' } },
    );
    const [items] = fake.upload.mock.calls[0] as [BrowserUploadItem[]];
    expect(items.map((i) => i.file.name)).toEqual(['e.jpg']);
    expect(screen.queryByText('a.jpg')).toBeNull();
  });

  it('uploads everything when the duplicate check fails', async () => {
    const api = serve();
    api.files?.duplicateCheck?.mockRejectedValue(new Error('down'));
    fake.upload.mockImplementation(driveWith());
    open();
    await userEvent.upload(screen.getByTestId('browse-files'), [image('a.jpg'), image('b.jpg')]);
    expect(await screen.findByText('2 photos added to Trip')).toBeInTheDocument();
    expect(screen.queryByText('Some photos were skipped.')).toBeNull();
  });

  it('cannot be closed while files are on their way', async () => {
    serve();
    let finish: () => void = () => undefined;
    fake.upload.mockImplementation(
      (items: BrowserUploadItem[], options: UploadOptions<BrowserUploadItem>) =>
        new Promise<void>((resolve) => {
          for (const item of items) options.onStatus(item, { status: 'uploading', progress: 0 });
          finish = () => {
            for (const item of items) options.onStatus(item, { status: 'done', progress: 100 });
            resolve();
          };
        }),
    );
    const { onClose } = open();
    await userEvent.upload(screen.getByTestId('browse-files'), [image('a.jpg')]);
    await screen.findByText('Keep this open while they finish.');
    const close = screen.getByRole('button', { name: 'Close' });
    expect(close).toBeDisabled();
    expect(close).toHaveAttribute('title', 'Uploads are still running');
    await userEvent.keyboard('{Escape}');
    expect(onClose).not.toHaveBeenCalled();
    const leave = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(leave);
    expect(leave.defaultPrevented).toBe(true);
    act(() => {
      finish();
    });
    await screen.findByText('1 photo added to Trip');
    await userEvent.click(screen.getByRole('button', { name: 'Done' }));
    expect(onClose).toHaveBeenCalled();
  });

  it('counts failures and retries only the failed files', async () => {
    serve();
    let round = 0;
    fake.upload.mockImplementation(
      (items: BrowserUploadItem[], options: UploadOptions<BrowserUploadItem>) => {
        round += 1;
        return driveWith((item) =>
          round === 1 && item.file.name === 'b.jpg'
            ? { status: 'error', message: 'upload failed (500)' }
            : { status: 'done', progress: 100 },
        )(items, options);
      },
    );
    open();
    await userEvent.upload(screen.getByTestId('browse-files'), [image('a.jpg'), image('b.jpg')]);
    expect(await screen.findByText('1 upload failed')).toBeInTheDocument();
    expect(screen.getByText('upload failed (500)')).toBeInTheDocument();
    expect(screen.getByText(/ · 1 failed/)).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Retry failed' }));
    expect(await screen.findByText('2 photos added to Trip')).toBeInTheDocument();
    const retried = fake.upload.mock.calls[1]?.[0] as BrowserUploadItem[];
    expect(retried.map((i) => i.file.name)).toEqual(['b.jpg']);
  });

  it('shrinks to the driver default when the profile cannot be read', async () => {
    const api = serve();
    api.auth?.profile?.mockRejectedValue(new Error('no'));
    fake.upload.mockImplementation(driveWith());
    open();
    await waitFor(() => {
      expect(api.auth?.profile).toHaveBeenCalled();
    });
    await userEvent.upload(screen.getByTestId('browse-files'), [image('a.jpg')]);
    await screen.findByText('1 photo added to Trip');
    const [, options] = fake.upload.mock.calls[0] as [unknown, UploadOptions<BrowserUploadItem>];
    expect(options.optimise).toEqual({ quality: undefined, concurrency: 3 });
  });
});
