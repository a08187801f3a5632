// Sending one file's bytes to its storage URL: an HTTP PUT that reports
// progress and can be aborted by item id while it is in flight.

/** How an aborted transfer fails; the driver ends the item "cancelled" on it. */
export class UploadCancelledError extends Error {
  constructor() {
    super('Upload cancelled');
    this.name = 'AbortError';
  }
}

export function isCancelled(error: unknown): boolean {
  return error instanceof Error && error.name === 'AbortError';
}

export interface PutTarget {
  uploadUrl: string;
  headers: Record<string, string>;
}

// The driver's one piece of module state: the transfers in flight.
const inFlight = new Map<string, () => void>();

/** Aborts the transfer of this item if one is in flight; true when it did. */
export function abortTransfer(key: string): boolean {
  const abort = inFlight.get(key);
  if (abort === undefined) return false;
  abort();
  return true;
}

export function putFile(
  key: string,
  file: Blob,
  target: PutTarget,
  onProgress: (percent: number) => void,
): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    const settle = (outcome: () => void) => {
      if (inFlight.get(key) === abort) inFlight.delete(key);
      outcome();
    };
    const abort = () => {
      xhr.abort();
    };
    xhr.open('PUT', target.uploadUrl);
    for (const [name, value] of Object.entries(target.headers)) xhr.setRequestHeader(name, value);
    xhr.upload.onprogress = (event) => {
      if (event.lengthComputable && event.total > 0) {
        onProgress(Math.round((event.loaded / event.total) * 100));
      }
    };
    xhr.onload = () => {
      settle(() => {
        if (xhr.status >= 200 && xhr.status < 300) resolve();
        else reject(new Error(`upload failed (${String(xhr.status)})`));
      });
    };
    xhr.onerror = () => {
      settle(() => {
        reject(new Error('upload failed (network error)'));
      });
    };
    xhr.onabort = () => {
      settle(() => {
        reject(new UploadCancelledError());
      });
    };
    inFlight.set(key, abort);
    xhr.send(file);
  });
}
