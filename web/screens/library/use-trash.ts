// What the caller deleted (GET "/trash"): photos and folders deleted on their
// own, each with the moment it will be erased, read page by page, as one
// resource.
import { getServiceApi, useResource, type Resource } from '../../core';

export interface TrashFile {
  id: string;
  name: string;
  sizeBytes: number;
  deletedAt?: string;
  purgeAt: string;
}

export interface TrashFolder {
  id: string;
  name: string;
  deletedAt: string;
  purgeAt: string;
}

export interface TrashContents {
  files: TrashFile[];
  folders: TrashFolder[];
}

/** A bound on the pages read, should a service hand out cursors without end. */
const MAX_PAGES = 50;

async function loadTrash(): Promise<TrashContents> {
  const contents: TrashContents = { files: [], folders: [] };
  let before: string | undefined;
  for (let pages = 0; pages < MAX_PAGES; pages += 1) {
    const answer = await getServiceApi().trash.list<{
      files?: unknown;
      folders?: unknown;
      nextCursor?: unknown;
    }>(before === undefined ? { limit: 200 } : { limit: 200, before });
    if (Array.isArray(answer.files)) contents.files.push(...(answer.files as TrashFile[]));
    if (Array.isArray(answer.folders)) contents.folders.push(...(answer.folders as TrashFolder[]));
    if (typeof answer.nextCursor !== 'string' || answer.nextCursor === '') break;
    before = answer.nextCursor;
  }
  return contents;
}

export function useTrash(): Resource<TrashContents> {
  return useResource('', loadTrash);
}
