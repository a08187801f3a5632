// The in-page upload driver: uploads page file objects (dropped or picked in
// an album) straight to storage. It shrinks images on a canvas first when
// asked, signs them in batches of 50, sends each with a cancellable PUT that
// reports progress, confirms it, and retries. Every change of an item goes
// to one status callback; single failures never reject the call.
import { albumPinHeaders, errorText, getServiceApi } from '../../core';
import { pairBatchResults } from '../pair-batch-results';
import { TIERS, type TierCode } from '../tiers';
import {
  fileModifiedAt,
  type BatchIntentAnswer,
  type IntentInput,
  type PairedResult,
  type UploadIntent,
} from '../upload-protocol';
import { abortTransfer, isCancelled, putFile } from './put-file';
import { DEFAULT_TIER } from './resize-plan';
import { shrinkImage, type ImageKit } from './shrink-image';

export { DEFAULT_TIER } from './resize-plan';

export type UploadStatus = 'queued' | 'uploading' | 'done' | 'error' | 'cancelled';

/** A key present with the value undefined clears the message. */
export interface StatusPatch {
  status?: UploadStatus;
  progress?: number;
  message?: string | undefined;
  /** The service's id of the file: on "done", and on a duplicate the id of the copy already there. */
  fileId?: string;
}

export interface BrowserUploadItem {
  /** Unique within the upload. */
  id: string;
  file: File;
  /** SHA-256 of the file, 64 lower-case hex digits. */
  sourceSha256?: string;
}

export interface OptimiseOptions {
  tier?: TierCode;
  /** A fraction 0 to 1; the tier's default when absent. */
  quality?: number;
  concurrency?: number;
}

export interface UploadOptions<I extends BrowserUploadItem> {
  albumId?: string;
  folderId?: string;
  concurrency?: number;
  optimise?: OptimiseOptions;
  resolveSourceSha256?: (item: I) => string | null | undefined;
  shouldSkip?: (item: I) => boolean;
  skipMessage?: string;
  /** The album's PIN, sent as "x-album-pin" when intents are asked for. */
  albumPin?: string;
  onStatus: (item: I, patch: StatusPatch) => void;
  /** Page facilities for shrinking; tests hand in their own. */
  imageKit?: ImageKit;
}

const BATCH_SIZE = 50;
const DEFAULT_CONCURRENCY = 4;
const DEFAULT_OPTIMISE_CONCURRENCY = 3;
const ATTEMPTS = 3;
const CONFIRM_TRIES = 3;
export const ALREADY_IN_ALBUM = 'Already in this album';

const wait = (ms: number) =>
  new Promise<void>((resolve) => {
    setTimeout(resolve, ms);
  });

/** The smallest tier that still keeps an image of this edge at full size, by tier order. */
export function tierForMaxEdge(edge: number | null | undefined): TierCode {
  if (edge === null || edge === undefined || !Number.isFinite(edge)) return 'original';
  return TIERS.find((t) => t.maxEdge !== null && t.maxEdge <= edge)?.code ?? 'edge_2160';
}

/** Aborts the item's transfer if it is in flight; the item then ends "cancelled". */
export function cancelUpload(itemId: string): void {
  abortTransfer(itemId);
}

async function runPool<T>(
  jobs: readonly T[],
  concurrency: number,
  work: (job: T) => Promise<void>,
): Promise<void> {
  let next = 0;
  const worker = async () => {
    while (next < jobs.length) {
      const job = jobs[next] as T;
      next += 1;
      await work(job);
    }
  };
  const count = Math.max(1, Math.min(concurrency, jobs.length));
  await Promise.all(Array.from({ length: count }, worker));
}

interface Work<I> {
  item: I;
  file: File;
}

async function shrinkAll<I extends BrowserUploadItem>(
  work: Work<I>[],
  optimise: OptimiseOptions,
  options: UploadOptions<I>,
): Promise<void> {
  const images = work.filter((w) => w.file.type.startsWith('image/'));
  if (images.length === 0) return;
  for (const w of work)
    options.onStatus(w.item, { status: 'queued', message: 'Optimising photos' });
  const concurrency = Math.max(1, optimise.concurrency ?? DEFAULT_OPTIMISE_CONCURRENCY);
  await runPool(images, concurrency, async (w) => {
    // Shrinking never fails an upload: the original goes instead.
    w.file = await shrinkImage(
      w.file,
      optimise.tier ?? DEFAULT_TIER,
      optimise.quality,
      options.imageKit,
    ).catch(() => w.file);
  });
  for (const w of work) options.onStatus(w.item, { message: undefined });
}

function intentInput<I extends BrowserUploadItem>(w: Work<I>, options: UploadOptions<I>) {
  const hash = options.resolveSourceSha256?.(w.item) ?? w.item.sourceSha256;
  const input: IntentInput = {
    filename: w.file.name,
    mimeType: w.file.type === '' ? 'application/octet-stream' : w.file.type,
    sizeBytes: w.file.size,
  };
  if (options.albumId !== undefined) input.albumId = options.albumId;
  if (options.folderId !== undefined) input.folderId = options.folderId;
  if (hash !== undefined && hash !== '') input.sourceSha256 = hash;
  const modified = fileModifiedAt(w.file.lastModified);
  if (modified !== undefined) input.fileModifiedAt = modified;
  return input;
}

async function confirmWithRetry(fileId: string): Promise<void> {
  for (let tryNo = 1; ; tryNo += 1) {
    try {
      await getServiceApi().files.confirmUpload(fileId);
      return;
    } catch (error) {
      if (tryNo >= CONFIRM_TRIES) throw error;
      await wait(500 * tryNo);
    }
  }
}

async function uploadOne<I extends BrowserUploadItem>(
  w: Work<I>,
  batchIntent: UploadIntent | undefined,
  options: UploadOptions<I>,
): Promise<void> {
  const files = getServiceApi().files;
  const pin = albumPinHeaders(options.albumPin);
  let intent = batchIntent;
  let fileId: string | undefined;
  for (let attempt = 1; ; attempt += 1) {
    try {
      if (intent === undefined) {
        if (fileId !== undefined) {
          const known = fileId;
          intent = await files
            .refreshUploadIntent<UploadIntent>(known, pin)
            .catch(() => files.uploadIntent<UploadIntent>(intentInput(w, options), pin));
        } else {
          intent = await files.uploadIntent<UploadIntent>(intentInput(w, options), pin);
        }
      }
      if (intent.duplicateOf !== undefined && intent.duplicateOf !== null) {
        const existing = intent.duplicateOf.fileId;
        options.onStatus(w.item, {
          status: 'cancelled',
          message: ALREADY_IN_ALBUM,
          ...(existing === undefined ? {} : { fileId: existing }),
        });
        return;
      }
      fileId = intent.fileId;
      options.onStatus(w.item, { status: 'uploading', progress: 0, message: undefined });
      await putFile(w.item.id, w.file, intent, (progress) => {
        options.onStatus(w.item, { progress });
      });
      await confirmWithRetry(fileId);
      options.onStatus(w.item, { status: 'done', progress: 100, message: undefined, fileId });
      return;
    } catch (error) {
      if (isCancelled(error) || attempt >= ATTEMPTS) throw error;
      intent = undefined;
      await wait(1000 * attempt);
    }
  }
}

async function uploadSlice<I extends BrowserUploadItem>(
  slice: Work<I>[],
  options: UploadOptions<I>,
): Promise<void> {
  let paired: PairedResult[] = slice.map(() => ({}));
  if (slice.length > 1) {
    try {
      const answer = await getServiceApi().files.uploadBatchIntent<BatchIntentAnswer>(
        { items: slice.map((w) => intentInput(w, options)) },
        albumPinHeaders(options.albumPin),
      );
      paired = pairBatchResults(slice, answer);
    } catch {
      // Every item then asks for its own intent.
    }
  }
  const jobs = slice.map((w, i) => ({ w, result: paired[i] ?? {} }));
  await runPool(jobs, options.concurrency ?? DEFAULT_CONCURRENCY, async ({ w, result }) => {
    if (options.shouldSkip?.(w.item) === true) {
      options.onStatus(w.item, { status: 'cancelled', message: options.skipMessage ?? 'Skipped' });
      return;
    }
    if (result.rejection !== undefined) {
      options.onStatus(w.item, { status: 'error', message: result.rejection.reason });
      return;
    }
    try {
      await uploadOne(w, result.intent, options);
    } catch (error) {
      options.onStatus(
        w.item,
        isCancelled(error)
          ? { status: 'cancelled', message: 'Cancelled' }
          : { status: 'error', message: errorText(error, 'Upload failed') },
      );
    }
  });
}

/** Resolves when every item has ended: done, error or cancelled. */
export async function uploadFilesInBrowser<I extends BrowserUploadItem>(
  items: readonly I[],
  options: UploadOptions<I>,
): Promise<void> {
  const work: Work<I>[] = items.map((item) => ({ item, file: item.file }));
  if (options.optimise !== undefined) await shrinkAll(work, options.optimise, options);
  for (let start = 0; start < work.length; start += BATCH_SIZE) {
    await uploadSlice(work.slice(start, start + BATCH_SIZE), options);
  }
}
