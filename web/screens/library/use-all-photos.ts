// The library's photos for "/photos/all": pages of 200 under a filter, their
// thumbnail URLs, the images that failed to load, and "Load more". Every load
// takes a sequence number; an answer that arrives after a newer load started
// is dropped, so a slow "All" page never lands in "Favorites".
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText, getServiceApi } from '../../core';
import { cursorOf, filesOf, type FileRecord, type ThumbnailMap } from './file-record';
import { fetchThumbnailUrls } from './thumbnail-urls';

export type PhotoFilter = 'all' | 'favorites';

export const PAGE_SIZE = 200;

export interface AllPhotos {
  /** The loaded pages, in order; null until the first answer of the current filter. A record
   * keeps its identity until it changes, so the grid redraws only the tiles around it. */
  pages: FileRecord[][] | null;
  cursor: string | null;
  thumbnails: ThumbnailMap;
  broken: ReadonlySet<string>;
  loadingMore: boolean;
  /** The banner's text, with "Retry" loading the first page afresh. */
  error: string | null;
  retry: () => void;
  loadMore: () => void;
  markBroken: (id: string) => void;
  setFavorite: (id: string, isFavorite: boolean) => void;
  remove: (id: string) => void;
}

/** The pages with the one holding `id` changed; every other page keeps its identity. */
function changePage(
  pages: FileRecord[][] | null,
  id: string,
  change: (files: FileRecord[]) => FileRecord[],
): FileRecord[][] | null {
  return pages?.map((files) => (files.some((f) => f.id === id) ? change(files) : files)) ?? null;
}

function listPage(filter: PhotoFilter, before: string | null) {
  return getServiceApi().files.listPage({
    scope: 'library',
    type: 'image',
    limit: PAGE_SIZE,
    starred: filter === 'favorites',
    before: before ?? undefined,
  });
}

export function useAllPhotos(filter: PhotoFilter): AllPhotos {
  const sequence = useRef(0);
  const [pages, setPages] = useState<FileRecord[][] | null>(null);
  const [cursor, setCursor] = useState<string | null>(null);
  const [thumbnails, setThumbnails] = useState<ThumbnailMap>(new Map());
  const [broken, setBroken] = useState<ReadonlySet<string>>(new Set());
  const [loadingMore, setLoadingMore] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const fetchThumbnails = useCallback((seq: number, page: FileRecord[]) => {
    void fetchThumbnailUrls(
      page.map((f) => f.id),
      (urls) => {
        if (sequence.current !== seq) return;
        setThumbnails((known) => new Map([...known, ...urls]));
      },
    );
  }, []);

  const loadFirst = useCallback(
    (which: PhotoFilter) => {
      sequence.current += 1;
      const seq = sequence.current;
      setPages(null);
      setCursor(null);
      setThumbnails(new Map());
      setBroken(new Set());
      setLoadingMore(false);
      setError(null);
      listPage(which, null).then(
        (page) => {
          if (sequence.current !== seq) return;
          const first = filesOf(page);
          setPages([first]);
          setCursor(cursorOf(page));
          fetchThumbnails(seq, first);
        },
        (thrown: unknown) => {
          if (sequence.current !== seq) return;
          setPages([]);
          setError(errorText(thrown, 'Failed to load your photos'));
        },
      );
    },
    [fetchThumbnails],
  );

  useEffect(() => {
    loadFirst(filter);
  }, [filter, loadFirst]);

  const loadMore = () => {
    if (cursor === null || loadingMore) return;
    const seq = sequence.current;
    setLoadingMore(true);
    setError(null);
    listPage(filter, cursor).then(
      (page) => {
        if (sequence.current !== seq) return;
        const more = filesOf(page);
        setPages((shown) => [...(shown ?? []), more]);
        setCursor(cursorOf(page));
        setLoadingMore(false);
        fetchThumbnails(seq, more);
      },
      (thrown: unknown) => {
        if (sequence.current !== seq) return;
        setLoadingMore(false);
        setError(errorText(thrown, 'Failed to load more'));
      },
    );
  };

  return {
    pages,
    cursor,
    thumbnails,
    broken,
    loadingMore,
    error,
    retry: () => {
      loadFirst(filter);
    },
    loadMore,
    markBroken: useCallback((id: string) => {
      setBroken((set) => (set.has(id) ? set : new Set(set).add(id)));
    }, []),
    setFavorite: (id, isFavorite) => {
      setPages((shown) =>
        changePage(shown, id, (files) =>
          files.map((f) => (f.id === id ? { ...f, isFavorite } : f)),
        ),
      );
    },
    remove: (id) => {
      setPages((shown) => changePage(shown, id, (files) => files.filter((f) => f.id !== id)));
    },
  };
}
