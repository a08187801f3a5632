// Fake service and engine ports for the upload queue's tests: they record every
// call and answer like the real ones unless a test overrides a method.
import type { CandidateList, FileCandidate, TransformResult } from '../core/desktop/commands';
import type { UploadEnginePort, UploadServicePort } from './upload-types';
import type { BatchIntentAnswer, IntentInput, UploadIntent } from './upload-protocol';

export function candidate(name: string, sizeBytes = 1000): FileCandidate {
  return {
    absPath: `/photos/${name}`,
    name,
    relPath: name,
    sizeBytes,
    mtimeMs: 0,
    mimeType: 'image/jpeg',
    needsConversion: false,
  };
}

export function hashOf(path: string): string {
  let h = 0;
  for (const c of path) h = (h * 31 + c.charCodeAt(0)) >>> 0;
  return h.toString(16).padStart(8, '0').repeat(8);
}

/** What the fake PUT says it sent for a file. */
export function sentHash(path: string): string {
  return hashOf(`sent:${path}`);
}

export class FakeEngine implements UploadEnginePort {
  hashed: string[] = [];
  transformed: string[] = [];
  put: { key: string; path: string }[] = [];
  cleaned: string[][] = [];

  hashFile = (path: string): Promise<string> => {
    this.hashed.push(path);
    return Promise.resolve(hashOf(path));
  };

  transformFile = (
    path: string,
    options: { maxEdge?: number | null },
  ): Promise<TransformResult> => {
    this.transformed.push(path);
    const stem =
      path
        .split('/')
        .pop()
        ?.replace(/\.[^.]*$/, '') ?? 'x';
    const edge = options.maxEdge ?? null;
    return Promise.resolve({
      path: edge === null ? path : `/cache/${stem}-${String(this.transformed.length)}.jpg`,
      filename: edge === null ? (path.split('/').pop() ?? '') : `${stem}.jpg`,
      mimeType: 'image/jpeg',
      sizeBytes: 500,
      width: 100,
      height: 100,
      transformed: edge !== null,
      maxEdge: edge,
    });
  };

  putFile = (key: string, _url: string, _headers: unknown, path: string) => {
    this.put.push({ key, path });
    return Promise.resolve({ sha256: sentHash(path) });
  };

  cleanupTransforms = (paths: readonly string[]): Promise<void> => {
    this.cleaned.push([...paths]);
    return Promise.resolve();
  };

  /** The files as they are on disk now, by path; a path not here is gone. */
  onDisk = new Map<string, FileCandidate>();

  inspectFiles = (paths: readonly string[]): Promise<CandidateList> =>
    Promise.resolve({
      files: paths.flatMap((path) => {
        const file = this.onDisk.get(path);
        return file === undefined ? [] : [file];
      }),
      skipped: [],
      ignored: 0,
    });
}

export class FakeService implements UploadServicePort {
  batches: IntentInput[][] = [];
  singles: IntentInput[] = [];
  refreshed: string[] = [];
  confirmed: string[] = [];
  /** The SHA-256 each confirm carried, by file id. */
  confirmedHashes = new Map<string, string | undefined>();
  duplicateChecks: string[][] = [];
  /** Hashes the album already holds. */
  held = new Set<string>();
  private next = 0;

  intent(): UploadIntent {
    this.next += 1;
    const n = String(this.next);
    return { fileId: `f${n}`, uploadUrl: `http://s/${n}`, headers: {} };
  }

  intentBatch = (items: IntentInput[]): Promise<BatchIntentAnswer> => {
    this.batches.push(items);
    return Promise.resolve({ accepted: items.map(() => this.intent()), rejected: [] });
  };

  intentSingle = (input: IntentInput) => {
    this.singles.push(input);
    return Promise.resolve(this.intent());
  };

  refreshIntent = (fileId: string) => {
    this.refreshed.push(fileId);
    return Promise.resolve({ fileId, uploadUrl: `http://s/${fileId}/again`, headers: {} });
  };

  confirm = (fileId: string, sha256?: string) => {
    this.confirmed.push(fileId);
    this.confirmedHashes.set(fileId, sha256);
    return Promise.resolve({ id: fileId });
  };

  duplicateCheck = (_albumId: string, hashes: readonly string[]) => {
    this.duplicateChecks.push([...hashes]);
    return Promise.resolve(new Set(hashes.filter((h) => this.held.has(h))));
  };
}
