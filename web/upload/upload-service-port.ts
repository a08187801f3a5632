// The upload protocol's service calls, as the desktop queue's service port.
import { getServiceApi } from '../core';
import type { UploadServicePort } from './upload-types';
import type { BatchIntentAnswer, UploadIntent } from './upload-protocol';

const DUPLICATE_CHUNK = 200;

interface DuplicateAnswer {
  matches?: { hash?: unknown }[];
}

type CheckChunk = (albumId: string, hashes: string[]) => Promise<DuplicateAnswer>;

/**
 * Chunks go one after the other; when one fails, what was found so far stands
 * and the rest is not asked (the service still flags duplicates per intent).
 */
export async function checkDuplicatesInChunks(
  check: CheckChunk,
  albumId: string,
  hashes: readonly string[],
): Promise<Set<string>> {
  const found = new Set<string>();
  for (let i = 0; i < hashes.length; i += DUPLICATE_CHUNK) {
    let answer: DuplicateAnswer;
    try {
      answer = await check(albumId, hashes.slice(i, i + DUPLICATE_CHUNK));
    } catch {
      break;
    }
    for (const match of answer.matches ?? []) {
      if (typeof match.hash === 'string') found.add(match.hash);
    }
  }
  return found;
}

export function serviceUploadPort(): UploadServicePort {
  const files = () => getServiceApi().files;
  return {
    intentBatch: (items) => files().uploadBatchIntent<BatchIntentAnswer>({ items }),
    intentSingle: (input) => files().uploadIntent<UploadIntent>(input),
    refreshIntent: (fileId) => files().refreshUploadIntent<UploadIntent>(fileId),
    confirm: (fileId, sha256) =>
      files().confirmUpload(fileId, sha256 === undefined ? undefined : { sha256 }),
    duplicateCheck: (albumId, hashes) =>
      checkDuplicatesInChunks(
        (album, chunk) =>
          files().duplicateCheck<DuplicateAnswer>({ albumId: album, hashes: chunk }),
        albumId,
        hashes,
      ),
  };
}
