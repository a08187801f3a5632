// One opened album's files as a guest pages through them: the first 100, a
// PIN when the album asks for one (kept for this album only), further pages
// with the same PIN, and the restriction to the people in the photos.
import { useEffect, useEffectEvent, useState } from 'react';
import { errorCode, errorText } from '../../core';
import type { FilePage, PublicFile } from './public-record';

export type AlbumState =
  | { status: 'loading' }
  /** `message` is the service's answer to a PIN that was tried. */
  | { status: 'locked'; message: string | null }
  | { status: 'failed'; message: string }
  | { status: 'ready'; files: PublicFile[]; cursor: string | null; restricted: boolean };

export type LoadPage = (pin: string | null, before: string | null) => Promise<FilePage>;

export interface AlbumPages {
  state: AlbumState;
  pin: string | null;
  /** Loads the album again with this PIN. */
  unlock: (pin: string) => void;
  /** Shows the PIN form again with the service's message (a download refused for the PIN). */
  lock: (message: string) => void;
  loadMore: () => void;
  loadingMore: boolean;
  moreError: string | null;
}

/**
 * Mount one per album (keyed by its id): the pages belong to that album. `heldPin`
 * is a PIN the page still holds for it; `onPin` hears each PIN the album accepted.
 */
export function useAlbumPages(
  loadPage: LoadPage,
  heldPin: string | null,
  onPin: (pin: string) => void,
): AlbumPages {
  const [pin, setPin] = useState<string | null>(heldPin);
  const [round, setRound] = useState(0);
  const [state, setState] = useState<AlbumState>({ status: 'loading' });
  const [loadingMore, setLoadingMore] = useState(false);
  const [moreError, setMoreError] = useState<string | null>(null);
  const load = useEffectEvent(loadPage);
  const accepted = useEffectEvent(onPin);

  useEffect(() => {
    let live = true;
    setState({ status: 'loading' });
    load(pin, null).then(
      (page) => {
        if (!live) return;
        if (pin !== null) accepted(pin);
        setState({
          status: 'ready',
          files: page.files,
          cursor: page.nextCursor,
          restricted: page.restricted,
        });
      },
      (failure: unknown) => {
        if (!live) return;
        // Too many wrong PINs: the form stays, with the service's word on how long to wait.
        if (
          errorCode(failure) === 'ALBUM_PIN_REQUIRED' ||
          (pin !== null && errorCode(failure) === 'RATE_LIMITED')
        ) {
          setState({
            status: 'locked',
            message: pin === null ? null : errorText(failure, 'That PIN is not right.'),
          });
        } else {
          setState({ status: 'failed', message: errorText(failure, 'Could not load this album.') });
        }
      },
    );
    return () => {
      live = false;
    };
  }, [pin, round]);

  const loadMore = () => {
    if (state.status !== 'ready' || state.cursor === null || loadingMore) return;
    const cursor = state.cursor;
    setLoadingMore(true);
    setMoreError(null);
    loadPage(pin, cursor).then(
      (page) => {
        setState((previous) =>
          previous.status === 'ready' && previous.cursor === cursor
            ? { ...previous, files: [...previous.files, ...page.files], cursor: page.nextCursor }
            : previous,
        );
        setLoadingMore(false);
      },
      (failure: unknown) => {
        setMoreError(errorText(failure, 'Could not load more photos.'));
        setLoadingMore(false);
      },
    );
  };

  return {
    state,
    pin,
    unlock: (next) => {
      setPin(next);
      setRound((n) => n + 1);
    },
    lock: (message) => {
      setState({ status: 'locked', message });
    },
    loadMore,
    loadingMore,
    moreError,
  };
}
