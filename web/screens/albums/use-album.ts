// One album as its screen needs it: the album record, the caller's settings
// (and so their permissions), the first page of photos with their thumbnail
// URLs, "Load more", and the lock. The held PIN is read from session storage
// first and sent with every request; when the service asks for a PIN the
// stored one is forgotten and the screen shows the lock instead of an error.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  albumPinHeaders,
  ApiError,
  errorCode,
  errorText,
  type FilesPage,
  getServiceApi,
} from '../../core';
import { cursorOf, filesOf, type FileRecord, type ThumbnailMap } from '../library/file-record';
import { fetchThumbnailUrls } from '../library/thumbnail-urls';
import { albumsOf, type AlbumRecord, type AlbumSettings } from './album-record';
import type { AlbumSort } from './album-sort';
import { forgetPin, readStoredPin, storePin } from './stored-pin';

export const ALBUM_PAGE_SIZE = 100;

export type AlbumView =
  | { status: 'loading' }
  | { status: 'locked'; name: string | null }
  | { status: 'error'; message: string; signedOut: boolean }
  | {
      status: 'ready';
      album: AlbumRecord;
      settings: AlbumSettings;
      files: FileRecord[];
      cursor: string | null;
    };

async function lockedName(albumId: string): Promise<string | null> {
  try {
    const list = albumsOf(await getServiceApi().albums.list({ limit: 100 }));
    return list.find((a) => a.id === albumId)?.name ?? null;
  } catch {
    return null;
  }
}

function pageOf(albumId: string, pin: string | null, sort: AlbumSort, before?: string) {
  return getServiceApi().files.listPage({
    albumId,
    sort,
    limit: ALBUM_PAGE_SIZE,
    before,
    albumPin: pin ?? undefined,
  });
}

export function useAlbum(albumId: string, sort: AlbumSort) {
  // The screen mounts afresh for every album, so the stored PIN is read once here.
  const [pin, setPin] = useState<string | null>(() => readStoredPin(albumId));
  const [round, setRound] = useState(0);
  const [view, setView] = useState<AlbumView>({ status: 'loading' });
  const [thumbnails, setThumbnails] = useState<ThumbnailMap>(new Map());
  const [loadingMore, setLoadingMore] = useState(false);
  const [moreError, setMoreError] = useState<string | null>(null);
  // Bumped by every load, so a "Load more" of an earlier order or PIN is dropped.
  const loads = useRef(0);

  useEffect(() => {
    loads.current += 1;
    let live = true;
    const alive = () => live;
    const api = getServiceApi();
    const headers = albumPinHeaders(pin);
    void Promise.allSettled([
      pageOf(albumId, pin, sort),
      api.albums.get<AlbumRecord>(albumId, headers),
      api.albums.getSettings<AlbumSettings>(albumId, headers),
    ]).then(async ([page, album, settings]) => {
      if (!live) return;
      if (
        page.status === 'fulfilled' &&
        album.status === 'fulfilled' &&
        settings.status === 'fulfilled'
      ) {
        const files = filesOf(page.value);
        setView({
          status: 'ready',
          album: album.value,
          settings: settings.value,
          files,
          cursor: cursorOf(page.value),
        });
        setMoreError(null);
        void fetchThumbnailUrls(
          files.map((f) => f.id),
          (urls) => {
            if (live) setThumbnails((known) => new Map([...known, ...urls]));
          },
          pin,
        );
        return;
      }
      const failures = [page, album, settings].flatMap((r) =>
        r.status === 'rejected' ? [r.reason as unknown] : [],
      );
      if (failures.some((f) => errorCode(f) === 'ALBUM_PIN_REQUIRED')) {
        forgetPin(albumId);
        setPin(null);
        setView({ status: 'locked', name: null });
        const name = await lockedName(albumId);
        // The screen may have moved on while the list was read.
        if (alive() && name !== null) setView({ status: 'locked', name });
        return;
      }
      const first = failures[0];
      setView({
        status: 'error',
        message: errorText(first, 'Failed to load album'),
        signedOut: first instanceof ApiError && first.status === 401,
      });
    });
    return () => {
      live = false;
    };
  }, [albumId, pin, round, sort]);

  const reload = useCallback(() => {
    setRound((n) => n + 1);
  }, []);

  /** Checks a PIN with the service; true when it was accepted (the album then reloads with it). */
  const unlock = useCallback(
    async (typed: string): Promise<boolean> => {
      const answer = await getServiceApi().albums.verifyPin<{ valid?: boolean }>(albumId, typed);
      if (answer.valid !== true) return false;
      storePin(albumId, typed);
      setView({ status: 'loading' });
      setPin(typed);
      setRound((n) => n + 1);
      return true;
    },
    [albumId],
  );

  const loadMore = () => {
    if (view.status !== 'ready' || view.cursor === null || loadingMore) return;
    setLoadingMore(true);
    setMoreError(null);
    const load = loads.current;
    pageOf(albumId, pin, sort, view.cursor).then(
      (page: FilesPage) => {
        if (loads.current !== load) {
          setLoadingMore(false);
          return;
        }
        const more = filesOf(page);
        setView((now) =>
          now.status === 'ready'
            ? { ...now, files: [...now.files, ...more], cursor: cursorOf(page) }
            : now,
        );
        setLoadingMore(false);
        void fetchThumbnailUrls(
          more.map((f) => f.id),
          (urls) => {
            setThumbnails((known) => new Map([...known, ...urls]));
          },
          pin,
        );
      },
      (thrown: unknown) => {
        setLoadingMore(false);
        setMoreError(errorText(thrown, 'Failed to load more'));
      },
    );
  };

  /** Local edits after an action the service confirmed. */
  const edit = useCallback(
    (
      change: (
        ready: Extract<AlbumView, { status: 'ready' }>,
      ) => Partial<Extract<AlbumView, { status: 'ready' }>>,
    ) => {
      setView((now) => (now.status === 'ready' ? { ...now, ...change(now) } : now));
    },
    [],
  );

  const dismissMoreError = useCallback(() => {
    setMoreError(null);
  }, []);

  return {
    view,
    pin,
    thumbnails,
    loadingMore,
    moreError,
    dismissMoreError,
    reload,
    unlock,
    loadMore,
    edit,
  };
}
