// A selfie up to the service, kept apart from the user's library (no album,
// not listed, searched or charged to the storage): an upload intent with the
// purpose "selfie", a PUT of the bytes to the returned storage URL with the
// returned headers, and the confirm. The answer is the confirmed file's id. A
// refused PUT fails with its status, so each screen can word it its own way.
import { getServiceApi } from '../../core';

/** The storage answered the PUT with a status outside 2xx (0: no answer at all). */
export class SelfiePutError extends Error {
  readonly status: number;
  constructor(status: number) {
    super(`upload failed (${String(status)})`);
    this.name = 'SelfiePutError';
    this.status = status;
  }
}

interface Intent {
  fileId?: unknown;
  uploadUrl?: unknown;
  headers?: unknown;
}

function putBytes(
  url: string,
  headers: Record<string, string>,
  file: Blob,
  onProgress?: (percent: number) => void,
  signal?: AbortSignal,
): Promise<void> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    signal?.addEventListener('abort', () => {
      xhr.abort();
    });
    xhr.onabort = () => {
      reject(new DOMException('The selfie upload was stopped.', 'AbortError'));
    };
    xhr.open('PUT', url);
    for (const [name, value] of Object.entries(headers)) xhr.setRequestHeader(name, value);
    xhr.upload.onprogress = (event) => {
      if (event.lengthComputable && event.total > 0) {
        onProgress?.(Math.round((event.loaded / event.total) * 100));
      }
    };
    xhr.onload = () => {
      if (xhr.status >= 200 && xhr.status < 300) resolve();
      else reject(new SelfiePutError(xhr.status));
    };
    xhr.onerror = () => {
      reject(new SelfiePutError(0));
    };
    xhr.send(file);
  });
}

function stringHeaders(value: unknown): Record<string, string> {
  if (typeof value !== 'object' || value === null) return {};
  return Object.fromEntries(
    Object.entries(value).filter(
      (entry): entry is [string, string] => typeof entry[1] === 'string',
    ),
  );
}

export async function uploadSelfie(
  file: File,
  onProgress?: (percent: number) => void,
  signal?: AbortSignal,
): Promise<string> {
  const files = getServiceApi().files;
  const intent = await files.uploadIntent<Intent>({
    filename: file.name,
    mimeType: file.type === '' ? 'image/jpeg' : file.type,
    sizeBytes: file.size,
    purpose: 'selfie',
  });
  if (typeof intent.fileId !== 'string' || typeof intent.uploadUrl !== 'string') {
    throw new Error('The service gave no upload address for the selfie.');
  }
  await putBytes(intent.uploadUrl, stringHeaders(intent.headers), file, onProgress, signal);
  const confirmed = await files.confirmUpload<{ id?: unknown }>(intent.fileId);
  return typeof confirmed.id === 'string' && confirmed.id !== '' ? confirmed.id : intent.fileId;
}
