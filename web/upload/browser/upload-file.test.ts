// The in-page upload driver against a fake service facade and a fake
// XMLHttpRequest: batching and pairing, the PIN header, retries with a
// refreshed intent, confirm retries, cancelling, skipping and shrinking.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ImageKit } from './shrink-image';
import {
  cancelUpload,
  uploadFilesInBrowser,
  type BrowserUploadItem,
  type StatusPatch,
} from './upload-file';

const fake = vi.hoisted(() => ({ files: {} as Record<string, ReturnType<typeof vi.fn>> }));
vi.mock('../../core/api/get-service-api', () => ({ getServiceApi: () => ({ files: fake.files }) }));

/** A PUT that the test finishes by hand; every one made is kept in `sent`. */
class FakeXhr {
  static sent: FakeXhr[] = [];
  static answer: (xhr: FakeXhr) => void = (xhr) => {
    xhr.finish(200);
  };
  method = '';
  url = '';
  headers: Record<string, string> = {};
  body: unknown;
  status = 0;
  upload: { onprogress: ((e: ProgressEvent) => void) | null } = { onprogress: null };
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onabort: (() => void) | null = null;
  open(method: string, url: string) {
    this.method = method;
    this.url = url;
  }
  setRequestHeader(name: string, value: string) {
    this.headers[name] = value;
  }
  send(body: unknown) {
    this.body = body;
    FakeXhr.sent.push(this);
    queueMicrotask(() => {
      FakeXhr.answer(this);
    });
  }
  abort() {
    this.onabort?.();
  }
  progress(loaded: number, total: number) {
    this.upload.onprogress?.({ lengthComputable: true, loaded, total } as ProgressEvent);
  }
  finish(status: number) {
    this.status = status;
    this.onload?.();
  }
}

function intent(fileId: string, extra: object = {}) {
  return {
    fileId,
    uploadUrl: `https://store.test/${fileId}`,
    headers: { 'Content-Type': 'image/jpeg' },
    ...extra,
  };
}

let nextId = 0;
function serve() {
  nextId = 0;
  fake.files = {
    uploadBatchIntent: vi.fn((body: { items: unknown[] }) =>
      Promise.resolve({
        accepted: body.items.map(() => intent(`b${String(++nextId)}`)),
        rejected: [],
      }),
    ),
    uploadIntent: vi.fn(() => Promise.resolve(intent(`s${String(++nextId)}`))),
    refreshUploadIntent: vi.fn((id: string) => Promise.resolve(intent(id))),
    confirmUpload: vi.fn(() => Promise.resolve({})),
  };
  return fake.files;
}

// Every test file was last modified at this moment (2024-06-01T10:00:00Z).
const MODIFIED = 1717236000000;

function item(id: string, name = `${id}.jpg`, type = 'image/jpeg'): BrowserUploadItem {
  return { id, file: new File(['abc'], name, { type, lastModified: MODIFIED }) };
}

function recorder() {
  const log: [string, StatusPatch][] = [];
  const onStatus = (i: BrowserUploadItem, patch: StatusPatch) => {
    log.push([i.id, patch]);
  };
  const last = (id: string) => {
    const patches = log.filter(([who]) => who === id).map(([, p]) => p);
    return patches.reduce<StatusPatch>((all, p) => ({ ...all, ...p }), {});
  };
  return { log, onStatus, last };
}

beforeEach(() => {
  FakeXhr.sent = [];
  FakeXhr.answer = (xhr) => {
    xhr.progress(1, 4);
    xhr.finish(200);
  };
  vi.stubGlobal('XMLHttpRequest', FakeXhr);
});

afterEach(() => {
  vi.useRealTimers();
});

describe('uploadFilesInBrowser', () => {
  it('sends one file with a single intent, its headers, progress and a confirm', async () => {
    const api = serve();
    const r = recorder();
    await uploadFilesInBrowser([item('a')], { albumId: 'al', onStatus: r.onStatus });
    expect(api.uploadBatchIntent).not.toHaveBeenCalled();
    expect(api.uploadIntent).toHaveBeenCalledWith(
      {
        filename: 'a.jpg',
        mimeType: 'image/jpeg',
        sizeBytes: 3,
        albumId: 'al',
        fileModifiedAt: '2024-06-01T10:00:00.000Z',
      },
      undefined,
    );
    const put = FakeXhr.sent[0];
    expect(put?.method).toBe('PUT');
    expect(put?.url).toBe('https://store.test/s1');
    expect(put?.headers).toEqual({ 'Content-Type': 'image/jpeg' });
    expect(api.confirmUpload).toHaveBeenCalledWith('s1');
    expect(r.log.map(([, p]) => p)).toEqual([
      { status: 'uploading', progress: 0, message: undefined },
      { progress: 25 },
      { status: 'done', progress: 100, message: undefined, fileId: 's1' },
    ]);
  });

  it('asks for a batch with hashes and the PIN, and pairs rejections', async () => {
    const api = serve();
    api.uploadBatchIntent?.mockResolvedValue({
      accepted: [intent('x1'), intent('x3')],
      rejected: [{ index: 1, reason: 'Too big', code: 'VALIDATION_ERROR' }],
    });
    const r = recorder();
    const items = [
      item('a'),
      item('b', 'b.bin', ''),
      { ...item('c'), sourceSha256: 'f'.repeat(64) },
    ];
    await uploadFilesInBrowser(items, {
      albumId: 'al',
      folderId: 'fo',
      albumPin: '4321',
      resolveSourceSha256: (i) => (i.id === 'a' ? 'a'.repeat(64) : undefined),
      onStatus: r.onStatus,
    });
    expect(api.uploadBatchIntent).toHaveBeenCalledWith(
      {
        items: [
          expect.objectContaining({
            filename: 'a.jpg',
            sourceSha256: 'a'.repeat(64),
            folderId: 'fo',
          }),
          {
            filename: 'b.bin',
            mimeType: 'application/octet-stream',
            sizeBytes: 3,
            albumId: 'al',
            folderId: 'fo',
            fileModifiedAt: '2024-06-01T10:00:00.000Z',
          },
          expect.objectContaining({ sourceSha256: 'f'.repeat(64) }),
        ],
      },
      { headers: { 'x-album-pin': '4321' } },
    );
    expect(api.uploadIntent).not.toHaveBeenCalled();
    expect(r.last('a').status).toBe('done');
    expect(r.last('b')).toEqual({ status: 'error', message: 'Too big' });
    expect(FakeXhr.sent.map((x) => x.url)).toEqual([
      'https://store.test/x1',
      'https://store.test/x3',
    ]);
  });

  it('signs each item alone when the batch fails or does not add up', async () => {
    for (const answer of [
      Promise.reject(new Error('down')),
      Promise.resolve({ accepted: [intent('z')], rejected: [] }),
    ]) {
      const api = serve();
      answer.catch(() => undefined);
      api.uploadBatchIntent?.mockReturnValue(answer);
      const r = recorder();
      await uploadFilesInBrowser([item('a'), item('b')], {
        albumPin: '1111',
        onStatus: r.onStatus,
      });
      expect(api.uploadIntent).toHaveBeenCalledTimes(2);
      expect(api.uploadIntent).toHaveBeenCalledWith(expect.anything(), {
        headers: { 'x-album-pin': '1111' },
      });
      expect([r.last('a').status, r.last('b').status]).toEqual(['done', 'done']);
    }
  });

  it('works in slices of 50', async () => {
    const api = serve();
    const items = Array.from({ length: 120 }, (_, i) => item(`i${String(i)}`));
    await uploadFilesInBrowser(items, { onStatus: () => undefined });
    expect(
      api.uploadBatchIntent?.mock.calls.map(
        ([body]) => (body as { items: unknown[] }).items.length,
      ),
    ).toEqual([50, 50, 20]);
    expect(FakeXhr.sent).toHaveLength(120);
  });

  it('ends an item whose intent names a duplicate as cancelled', async () => {
    const api = serve();
    api.uploadIntent?.mockResolvedValue(intent('d', { duplicateOf: { fileId: 'old' } }));
    const r = recorder();
    await uploadFilesInBrowser([item('a')], { onStatus: r.onStatus });
    expect(r.last('a')).toEqual({
      status: 'cancelled',
      message: 'Already in this album',
      fileId: 'old',
    });
    expect(FakeXhr.sent).toHaveLength(0);
  });

  it('skips what shouldSkip names, with the skip message', async () => {
    serve();
    const r = recorder();
    await uploadFilesInBrowser([item('a'), item('b')], {
      shouldSkip: (i) => i.id === 'b',
      skipMessage: 'Already in this album',
      onStatus: r.onStatus,
    });
    expect(r.last('b')).toEqual({ status: 'cancelled', message: 'Already in this album' });
    expect(r.last('a').status).toBe('done');
  });

  it('retries a refused PUT with a refreshed intent, then gives up after three attempts', async () => {
    vi.useFakeTimers();
    const api = serve();
    api.refreshUploadIntent?.mockRejectedValueOnce(new Error('gone'));
    FakeXhr.answer = (xhr) => {
      xhr.finish(503);
    };
    const r = recorder();
    const run = uploadFilesInBrowser([item('a')], { onStatus: r.onStatus });
    await vi.advanceTimersByTimeAsync(1000);
    await vi.advanceTimersByTimeAsync(2000);
    await run;
    // Attempt 2: the refresh failed, so a new single intent; attempt 3 refreshes that one.
    expect(api.refreshUploadIntent?.mock.calls).toEqual([
      ['s1', undefined],
      ['s2', undefined],
    ]);
    expect(api.uploadIntent).toHaveBeenCalledTimes(2);
    expect(FakeXhr.sent).toHaveLength(3);
    expect(r.last('a')).toMatchObject({ status: 'error', message: 'upload failed (503)' });
    expect(api.confirmUpload).not.toHaveBeenCalled();
  });

  it('tries the confirm three times with pauses before failing the attempt', async () => {
    vi.useFakeTimers();
    const api = serve();
    api.confirmUpload
      ?.mockRejectedValueOnce(new Error('busy'))
      .mockRejectedValueOnce(new Error('busy'));
    const r = recorder();
    const run = uploadFilesInBrowser([item('a')], { onStatus: r.onStatus });
    await vi.advanceTimersByTimeAsync(499);
    expect(api.confirmUpload).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    await vi.advanceTimersByTimeAsync(1000);
    await run;
    expect(api.confirmUpload).toHaveBeenCalledTimes(3);
    expect(r.last('a').status).toBe('done');
    expect(FakeXhr.sent).toHaveLength(1);
  });

  it('reports a network failure with its own text', async () => {
    vi.useFakeTimers();
    serve();
    FakeXhr.answer = (xhr) => {
      xhr.onerror?.();
    };
    const r = recorder();
    const run = uploadFilesInBrowser([item('a')], { onStatus: r.onStatus });
    await vi.advanceTimersByTimeAsync(3000);
    await run;
    expect(r.last('a')).toMatchObject({
      status: 'error',
      message: 'upload failed (network error)',
    });
  });

  it('cancelUpload during the transfer ends the item at once, without another attempt', async () => {
    serve();
    FakeXhr.answer = () => {
      cancelUpload('a');
    };
    const r = recorder();
    await uploadFilesInBrowser([item('a')], { onStatus: r.onStatus });
    expect(r.last('a')).toMatchObject({ status: 'cancelled', message: 'Cancelled' });
    expect(FakeXhr.sent).toHaveLength(1);
  });

  it('shrinks images first and sends the shrunk file', async () => {
    const api = serve();
    const kit: ImageKit = {
      decode: () =>
        Promise.resolve({
          width: 8000,
          height: 6000,
          source: {} as ImageBitmap,
          close: () => undefined,
        }),
      encode: () => Promise.resolve(new Blob(['small'], { type: 'image/png' })),
    };
    const r = recorder();
    await uploadFilesInBrowser(
      [
        // Bigger than its shrunk copy: a copy bigger than its source is never sent.
        { id: 'a', file: new File(['x'.repeat(64)], 'shot.webp', { type: 'image/webp' }) },
        item('t', 'notes.txt', 'text/plain'),
      ],
      {
        optimise: { tier: 'edge_4320' },
        imageKit: kit,
        onStatus: r.onStatus,
      },
    );
    expect(r.log.slice(0, 4)).toEqual([
      ['a', { status: 'queued', message: 'Optimising photos' }],
      ['t', { status: 'queued', message: 'Optimising photos' }],
      ['a', { message: undefined }],
      ['t', { message: undefined }],
    ]);
    const inputs = (
      api.uploadBatchIntent?.mock.calls[0]?.[0] as {
        items: { filename: string; mimeType: string; sizeBytes: number }[];
      }
    ).items;
    expect(inputs[0]).toMatchObject({ filename: 'shot.png', mimeType: 'image/png', sizeBytes: 5 });
    expect(inputs[1]).toMatchObject({ filename: 'notes.txt', mimeType: 'text/plain' });
  });
});
