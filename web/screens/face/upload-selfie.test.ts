// The selfie upload against a fake service facade and a fake XMLHttpRequest:
// the intent asks for a selfie kept apart from the library, the bytes go with
// the intent's headers and report their progress, a refused PUT fails with its
// status, and an abort stops the PUT.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SelfiePutError, uploadSelfie } from './upload-selfie';

const fake = vi.hoisted(() => ({ api: {} }));
vi.mock('../../core', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core')>()),
  getServiceApi: () => fake.api,
}));

class FakeXhr {
  static last: FakeXhr | null = null;
  static answer: number | 'hang' = 200;
  readonly headers: Record<string, string> = {};
  url = '';
  upload: {
    onprogress:
      ((event: { lengthComputable: boolean; loaded: number; total: number }) => void) | null;
  } = { onprogress: null };
  status = 0;
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onabort: (() => void) | null = null;
  constructor() {
    FakeXhr.last = this;
  }
  open(_method: string, url: string) {
    this.url = url;
  }
  setRequestHeader(name: string, value: string) {
    this.headers[name] = value;
  }
  send() {
    this.upload.onprogress?.({ lengthComputable: true, loaded: 2, total: 4 });
    if (FakeXhr.answer === 'hang') return;
    this.status = FakeXhr.answer;
    this.onload?.();
  }
  abort() {
    this.onabort?.();
  }
}

const SELFIE = new File(['jpeg'], 'me.jpg', { type: 'image/jpeg' });

function serve() {
  const files = {
    uploadIntent: vi.fn(() =>
      Promise.resolve({
        fileId: 'f1',
        uploadUrl: 'https://storage/up/f1',
        headers: { 'Content-Type': 'image/jpeg' },
      }),
    ),
    confirmUpload: vi.fn(() => Promise.resolve({ id: 'f1', status: 'selfie' })),
  };
  fake.api = { files };
  return files;
}

beforeEach(() => {
  FakeXhr.answer = 200;
  FakeXhr.last = null;
  vi.stubGlobal('XMLHttpRequest', FakeXhr);
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe('uploadSelfie', () => {
  it('sends a selfie kept apart from the library, with its progress', async () => {
    const files = serve();
    const percents: number[] = [];
    await expect(uploadSelfie(SELFIE, (p) => percents.push(p))).resolves.toBe('f1');
    expect(files.uploadIntent).toHaveBeenCalledWith({
      filename: 'me.jpg',
      mimeType: 'image/jpeg',
      sizeBytes: 4,
      purpose: 'selfie',
    });
    expect(FakeXhr.last?.url).toBe('https://storage/up/f1');
    expect(FakeXhr.last?.headers).toEqual({ 'Content-Type': 'image/jpeg' });
    expect(percents).toEqual([50]);
    expect(files.confirmUpload).toHaveBeenCalledWith('f1');
  });

  it('fails with the status of a refused PUT and confirms nothing', async () => {
    const files = serve();
    FakeXhr.answer = 403;
    await expect(uploadSelfie(SELFIE)).rejects.toEqual(new SelfiePutError(403));
    expect(files.confirmUpload).not.toHaveBeenCalled();
  });

  it('stops the PUT when aborted', async () => {
    const files = serve();
    FakeXhr.answer = 'hang';
    const run = new AbortController();
    const answer = uploadSelfie(SELFIE, undefined, run.signal);
    await vi.waitFor(() => {
      expect(FakeXhr.last?.url).toBe('https://storage/up/f1');
    });
    run.abort();
    await expect(answer).rejects.toThrow('The selfie upload was stopped.');
    expect(files.confirmUpload).not.toHaveBeenCalled();
  });
});
