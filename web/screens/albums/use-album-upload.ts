// The add-photos dialog's upload: the list of files with their states, the
// acceptance check, hashing in the page three at a time, the album's
// duplicate check, and runs of the in-page upload driver (one at a time; files
// that arrive meanwhile get the next run). Each file is hashed and checked
// before it is handed to the driver, so its upload intent carries its hash
// and a photo the album already holds costs no transfer. A run given up (the
// person left the page) stops at once and reports how many files never
// reached the album.
import { useCallback, useEffect, useRef, useState } from 'react';
import { albumPinHeaders, getServiceApi } from '../../core';
import {
  cancelUpload,
  uploadFilesInBrowser,
  type StatusPatch,
} from '../../upload/browser/upload-file';
import { isSha256Hex, sha256Hex } from './file-hash';
import type { PickedFile } from './folder-walk';
import { rejectionOf, type Rejection } from './photo-acceptance';
import type { EntryStatus } from './upload-texts';

export interface UploadEntry {
  id: string;
  file: File;
  relativePath: string;
  size: number;
  status: EntryStatus;
  progress: number;
  message?: string;
}

export interface UploadSettings {
  albumId: string;
  albumPin: string | null;
  /** The account's image quality (a fraction), when the profile was read. */
  quality: number | undefined;
  /** False when the profile could not be read: the driver then shrinks to its default tier. */
  profileRead: boolean;
}

const HASH_CONCURRENCY = 3;
const CHECK_BATCH = 200;
/** Files hashed and checked before the first of them goes to the driver. */
const CHUNK = 50;

let nextEntry = 0;
const entryId = () => {
  nextEntry += 1;
  return `add-${String(Date.now())}-${String(nextEntry)}`;
};

async function pool<T>(jobs: readonly T[], size: number, work: (job: T) => Promise<void>) {
  let next = 0;
  await Promise.all(
    Array.from({ length: Math.min(size, jobs.length) }, async () => {
      while (next < jobs.length) {
        const job = jobs[next] as T;
        next += 1;
        await work(job);
      }
    }),
  );
}

/** The hashes among `hashes` the album already holds; empty when the check fails. */
async function hashesInAlbum(
  albumId: string,
  pin: string | null,
  hashes: readonly string[],
): Promise<Map<string, string>> {
  const found = new Map<string, string>();
  try {
    for (let start = 0; start < hashes.length; start += CHECK_BATCH) {
      const answer = await getServiceApi().files.duplicateCheck<{
        matches?: { hash: string; name?: string }[];
      }>({ albumId, hashes: hashes.slice(start, start + CHECK_BATCH) }, albumPinHeaders(pin));
      for (const m of answer.matches ?? []) found.set(m.hash, m.name ?? '');
    }
  } catch {
    return new Map();
  }
  return found;
}

export function applyPatch(entry: UploadEntry, patch: StatusPatch): UploadEntry {
  const next = { ...entry };
  if (patch.status !== undefined) next.status = patch.status;
  if (patch.progress !== undefined) next.progress = patch.progress;
  if ('message' in patch) {
    if (patch.message === undefined) delete next.message;
    else next.message = patch.message;
  }
  return next;
}

export function useAlbumUpload(settings: UploadSettings, onFirstDone: () => void) {
  const [entries, setEntries] = useState<UploadEntry[]>([]);
  const [rejections, setRejections] = useState<Rejection[]>([]);
  const [duplicates, setDuplicates] = useState<string[]>([]);

  const settingsRef = useRef(settings);
  const firstDoneRef = useRef(onFirstDone);
  useEffect(() => {
    settingsRef.current = settings;
    firstDoneRef.current = onFirstDone;
  });

  const hashes = useRef(new Map<string, string>());
  const skip = useRef(new Set<string>());
  const ready = useRef<UploadEntry[]>([]);
  const running = useRef(false);
  const reportedDone = useRef(false);
  const progressQueue = useRef(new Map<string, number>());
  const frame = useRef<number | null>(null);
  const mounted = useRef(true);
  // Each file's last status, kept past unmounting: a run given up on the way
  // out still counts what reached the album.
  const statuses = useRef(new Map<string, EntryStatus>());
  const abandoned = useRef(false);
  const run = useRef<Promise<void> | null>(null);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (frame.current !== null) cancelAnimationFrame(frame.current);
    };
  }, []);

  const patchEntries = useCallback((changes: Map<string, StatusPatch>) => {
    if (!mounted.current || changes.size === 0) return;
    setEntries((list) =>
      list.map((e) => {
        const patch = changes.get(e.id);
        return patch === undefined ? e : applyPatch(e, patch);
      }),
    );
  }, []);

  const flushProgress = useCallback(() => {
    frame.current = null;
    const pending = progressQueue.current;
    progressQueue.current = new Map();
    patchEntries(new Map([...pending].map(([id, progress]) => [id, { progress }])));
  }, [patchEntries]);

  const onStatus = useCallback(
    (entry: UploadEntry, patch: StatusPatch) => {
      if (patch.status !== undefined) statuses.current.set(entry.id, patch.status);
      const onlyProgress =
        patch.status === undefined && !('message' in patch) && patch.progress !== undefined;
      if (onlyProgress) {
        progressQueue.current.set(entry.id, patch.progress ?? 0);
        frame.current ??= requestAnimationFrame(flushProgress);
        return;
      }
      // Progress still waiting for the frame is older than this change.
      const waiting = progressQueue.current.get(entry.id);
      progressQueue.current.delete(entry.id);
      patchEntries(
        new Map([[entry.id, waiting === undefined ? patch : { progress: waiting, ...patch }]]),
      );
      if (patch.status === 'done' && !reportedDone.current) {
        reportedDone.current = true;
        firstDoneRef.current();
      }
    },
    [flushProgress, patchEntries],
  );

  const passes = useCallback(async () => {
    try {
      while (ready.current.length > 0 && mounted.current && !abandoned.current) {
        const batch = ready.current;
        ready.current = [];
        const s = settingsRef.current;
        await uploadFilesInBrowser(batch, {
          albumId: s.albumId,
          albumPin: s.albumPin ?? undefined,
          concurrency: 3,
          optimise: s.profileRead
            ? { tier: 'original', quality: s.quality, concurrency: 3 }
            : { quality: s.quality, concurrency: 3 },
          resolveSourceSha256: (e) => hashes.current.get(e.id),
          shouldSkip: (e) => skip.current.has(e.id),
          skipMessage: 'Already in this album',
          onStatus,
        });
      }
    } finally {
      running.current = false;
      run.current = null;
    }
  }, [onStatus]);

  const drive = useCallback(async () => {
    if (running.current) return;
    running.current = true;
    run.current = passes();
    await run.current;
  }, [passes]);

  /** Hashes and checks one chunk, drops what the album already has, and hands the rest over. */
  const prepare = useCallback(
    async (chunk: UploadEntry[]) => {
      await pool(chunk, HASH_CONCURRENCY, async (e) => {
        const hash = await sha256Hex(e.file);
        if (isSha256Hex(hash)) hashes.current.set(e.id, hash);
      });
      const byHash = new Map<string, UploadEntry[]>();
      for (const e of chunk) {
        const hash = hashes.current.get(e.id);
        if (hash !== undefined) byHash.set(hash, [...(byHash.get(hash) ?? []), e]);
      }
      const s = settingsRef.current;
      const found =
        byHash.size === 0
          ? new Map<string, string>()
          : await hashesInAlbum(s.albumId, s.albumPin, [...byHash.keys()]);
      const dropped = new Set<string>();
      for (const hash of found.keys()) {
        for (const e of byHash.get(hash) ?? []) {
          skip.current.add(e.id);
          cancelUpload(e.id);
          dropped.add(e.id);
        }
      }
      for (const id of dropped) statuses.current.delete(id);
      if (!mounted.current || abandoned.current) return;
      if (dropped.size > 0) {
        const names = chunk.filter((e) => dropped.has(e.id)).map((e) => e.file.name);
        setDuplicates((now) => [...now, ...names]);
        setEntries((list) => list.filter((e) => !dropped.has(e.id)));
      }
      ready.current.push(...chunk.filter((e) => !dropped.has(e.id)));
      void drive();
    },
    [drive],
  );

  const add = useCallback(
    (picked: readonly PickedFile[]) => {
      const accepted: UploadEntry[] = [];
      const refused: Rejection[] = [];
      for (const p of picked) {
        const rejection = rejectionOf(p.file);
        if (rejection !== null) refused.push(rejection);
        else
          accepted.push({
            id: entryId(),
            file: p.file,
            relativePath: p.relativePath,
            size: p.file.size,
            status: 'queued',
            progress: 0,
          });
      }
      if (refused.length > 0) setRejections((now) => [...now, ...refused]);
      if (accepted.length === 0) return;
      for (const e of accepted) statuses.current.set(e.id, 'queued');
      setEntries((list) => [...list, ...accepted]);
      void (async () => {
        for (let start = 0; start < accepted.length && !abandoned.current; start += CHUNK) {
          await prepare(accepted.slice(start, start + CHUNK));
        }
      })();
    },
    [prepare],
  );

  const retryFailed = useCallback(() => {
    const failed = entries.filter((e) => e.status === 'error');
    if (failed.length === 0) return;
    const again = new Set(failed.map((e) => e.id));
    setEntries((list) =>
      list.map((e) => {
        return again.has(e.id)
          ? applyPatch(e, { status: 'queued', progress: 0, message: undefined })
          : e;
      }),
    );
    ready.current.push(...failed);
    void drive();
  }, [entries, drive]);

  /** Stops the run: nothing more starts and transfers under way are stopped. Resolves, once the
   * driver has let go, to how many of the files taken never reached the album. */
  const abandon = useCallback(async (): Promise<number> => {
    abandoned.current = true;
    ready.current = [];
    for (const [id, status] of statuses.current) {
      if (status === 'done') continue;
      skip.current.add(id);
      cancelUpload(id);
    }
    await run.current;
    let missing = 0;
    for (const status of statuses.current.values()) if (status !== 'done') missing += 1;
    return missing;
  }, []);

  return { entries, rejections, duplicates, add, retryFailed, abandon };
}
