// Which file id the library scan gets from the upload driver's reports.
import { describe, expect, it, vi } from 'vitest';
import type { StatusPatch } from '../../upload/browser/upload-file';
import { uploadLibrarySelfie } from './library-selfie';

const reports = vi.hoisted(() => ({ patches: [] as StatusPatch[] }));
vi.mock('../../upload/browser/upload-file', () => ({
  cancelUpload: vi.fn(),
  uploadFilesInBrowser: vi.fn(
    (items: { id: string }[], options: { onStatus: (i: unknown, p: StatusPatch) => void }) => {
      for (const patch of reports.patches) options.onStatus(items[0], patch);
      return Promise.resolve();
    },
  ),
}));

const SELFIE = new File(['jpeg'], 'me.jpg', { type: 'image/jpeg' });

describe('uploadLibrarySelfie', () => {
  it.each<[string, StatusPatch[], string | Error]>([
    [
      'uploaded',
      [
        { status: 'uploading', progress: 0 },
        { status: 'done', progress: 100, fileId: 'new' },
      ],
      'new',
    ],
    [
      'sent before',
      [{ status: 'cancelled', message: 'Already in this album', fileId: 'old' }],
      'old',
    ],
    [
      'refused',
      [{ status: 'error', message: 'upload failed (403)' }],
      new Error('upload failed (403)'),
    ],
    ['cancelled', [{ status: 'cancelled', message: 'Cancelled' }], new Error('Cancelled')],
  ])('%s', async (_name, patches, expected) => {
    reports.patches = patches;
    const percents: number[] = [];
    const answer = uploadLibrarySelfie(
      SELFIE,
      (p) => percents.push(p),
      new AbortController().signal,
    );
    if (expected instanceof Error) await expect(answer).rejects.toThrow(expected.message);
    else await expect(answer).resolves.toBe(expected);
  });
});
