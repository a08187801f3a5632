// A fetch-compatible transport over the shell's HTTP plugin commands, so API
// calls leave from native code (no CORS, the shell's TLS stack, its URL scope).
// Bytes cross the JSON bridge as base64; see plugin-contract.md.
import { errorText } from '../api/error-text';
import { invoke, isCommandMissing } from './bridge';

export const REQUEST_CANCELLED = 'Request cancelled';

/** Statuses whose answers never have a body. */
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

interface FetchSendResult {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  // Chunked so very large bodies do not overflow the argument list of fromCharCode.
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function cancelled(): Error {
  return new Error(REQUEST_CANCELLED);
}

// Until the shell carries the HTTP plugin, the page's own fetch is the only way
// to reach the service; it is remembered so the miss is reported once.
let pluginMissing = false;

function ignoreFailure(promise: Promise<unknown>): void {
  promise.catch(() => undefined);
}

function bodyStream(rid: number): ReadableStream<Uint8Array> {
  return new ReadableStream<Uint8Array>({
    async pull(controller) {
      let chunk: Uint8Array;
      try {
        chunk = base64ToBytes(await invoke<string>('plugin:http|fetch_read_body', { rid }));
      } catch (error) {
        controller.error(error);
        ignoreFailure(invoke('plugin:http|fetch_cancel_body', { rid }));
        return;
      }
      // The last byte is the end flag; everything before it is body.
      if (chunk.length === 0 || chunk[chunk.length - 1] === 1) {
        if (chunk.length > 1) controller.enqueue(chunk.subarray(0, -1));
        controller.close();
      } else {
        controller.enqueue(chunk.subarray(0, -1));
      }
    },
    cancel() {
      ignoreFailure(invoke('plugin:http|fetch_cancel_body', { rid }));
    },
  });
}

export async function nativeFetch(input: string | URL, init: RequestInit = {}): Promise<Response> {
  const signal = init.signal ?? undefined;
  if (signal?.aborted) throw cancelled();
  if (pluginMissing) return fetch(input, init);

  const request = new Request(input, init);
  const bytes = new Uint8Array(await request.arrayBuffer());
  const clientConfig = {
    method: request.method,
    url: request.url,
    headers: [...request.headers.entries()],
    data: bytes.length > 0 ? bytesToBase64(bytes) : null,
  };

  let rid: number;
  try {
    rid = await invoke<number>('plugin:http|fetch', { clientConfig });
  } catch (error) {
    if (!isCommandMissing(error)) throw error;
    pluginMissing = true;
    console.warn(`[http] ${errorText(error, 'unknown error')}; using the page's own fetch`);
    return fetch(input, init);
  }

  const cancel = () => {
    ignoreFailure(invoke('plugin:http|fetch_cancel', { rid }));
  };
  if (signal?.aborted) {
    cancel();
    throw cancelled();
  }
  // Stays attached: an abort while the body streams cancels the request too.
  signal?.addEventListener('abort', cancel, { once: true });

  let sent: FetchSendResult;
  try {
    sent = await invoke<FetchSendResult>('plugin:http|fetch_send', { rid });
  } catch (error) {
    if (signal?.aborted) throw cancelled();
    throw error;
  }
  if (signal?.aborted) throw cancelled();

  const body = NULL_BODY_STATUSES.has(sent.status) ? null : bodyStream(sent.rid);
  const response = new Response(body, {
    status: sent.status,
    statusText: sent.statusText,
    headers: sent.headers,
  });
  // A constructed Response has an empty url; callers (token capture) read it.
  Object.defineProperty(response, 'url', { value: sent.url });
  return response;
}
