// One album opened by a guest: its PIN form when it is locked, its files with
// thumbnails, sizes and downloads, the photo viewer over them, and "Load more"
// past the first 100.
import { useCallback, useEffect, useId, useRef, useState } from 'react';
import { errorCode, errorText, formatBytes } from '../../core';
import { EventMarks } from '../events/event-marks';
import type { ViewerItem } from '../library/file-record';
import { PhotoViewer } from '../library/PhotoViewer';
import { startDownload } from '../library/start-download';
import type { PublicFile } from './public-record';
import type { ThumbnailRequest } from './public-thumbnails';
import { useAlbumPages, type LoadPage } from './use-album-pages';
import { usePublicThumbnails, type ThumbnailMap } from './use-public-thumbnails';

export interface PublicAlbumViewProps {
  name: string;
  /** The element id a card that opened the album points to. */
  id?: string;
  /** Absent when the page shows only this album. */
  onClose?: () => void;
  /** Must keep its identity while the album is open. */
  loadPage: LoadPage;
  /** Resolves to the address the file downloads from. */
  download: (file: PublicFile, pin: string | null) => Promise<string>;
  /** How thumbnails are asked for; null when the file records carry them. */
  thumbnailRequest: ThumbnailRequest | null;
  /** A PIN the page still holds for this album, and where new ones are kept. */
  heldPin?: string | null;
  onPin?: (pin: string) => void;
  /** Resolves to the signed address of the file's large preview. */
  preview: (file: PublicFile, pin: string | null) => Promise<string>;
  /** Opened from a card among others: the album scrolls into view and takes the focus. */
  takesFocus?: boolean;
}

const forget = () => undefined;

export function PublicAlbumView({
  name,
  id,
  onClose,
  loadPage,
  download,
  thumbnailRequest,
  heldPin = null,
  onPin = forget,
  preview,
  takesFocus = false,
}: PublicAlbumViewProps) {
  const album = useAlbumPages(loadPage, heldPin, onPin);
  const { state, pin } = album;
  const [notice, setNotice] = useState<string | null>(null);
  const [downloading, setDownloading] = useState<string | null>(null);
  const [viewing, setViewing] = useState<number | null>(null);
  const sectionRef = useRef<HTMLElement>(null);
  const headingRef = useRef<HTMLHeadingElement>(null);
  const files = state.status === 'ready' ? state.files : [];
  const thumbnails = usePublicThumbnails(
    thumbnailRequest,
    files.map((f) => f.id),
    pin,
  );

  // The album opens below all the cards: on a phone it would open out of sight.
  useEffect(() => {
    if (!takesFocus) return;
    sectionRef.current?.scrollIntoView({ block: 'start' });
    headingRef.current?.focus({ preventScroll: true });
  }, [takesFocus]);

  const start = async (file: PublicFile) => {
    if (downloading !== null) return;
    setDownloading(file.id);
    setNotice(null);
    try {
      const url = await download(file, pin);
      window.open(url, '_blank', 'noopener,noreferrer');
    } catch (failure) {
      const message = errorText(failure, 'Could not start the download.');
      // A PIN the album no longer takes brings its form back.
      if (errorCode(failure) === 'ALBUM_PIN_REQUIRED') album.lock(message);
      else setNotice(message);
    } finally {
      setDownloading(null);
    }
  };

  let body;
  if (state.status === 'loading') {
    body = <p className="public-muted">Loading…</p>;
  } else if (state.status === 'locked') {
    body = <PinForm message={state.message} onUnlock={album.unlock} />;
  } else if (state.status === 'failed') {
    body = (
      <p className="public-error" role="alert">
        {state.message}
      </p>
    );
  } else if (state.restricted) {
    body = <p className="public-muted">These photos are restricted to the people in them.</p>;
  } else if (state.files.length === 0) {
    body = <p className="public-muted">This album has no photos yet.</p>;
  } else {
    body = (
      <>
        {notice === null ? null : (
          <p className="public-error" role="alert">
            {notice}
          </p>
        )}
        <ul className="public-files">
          {state.files.map((file, index) => (
            <li key={file.id} className="public-file">
              <button
                type="button"
                className="public-file__open"
                aria-label={
                  file.hiddenName ? `View photo ${String(index + 1)}` : `View ${file.name}`
                }
                onClick={() => {
                  setViewing(index);
                }}
              >
                <Thumbnail file={file} thumbnails={thumbnailRequest === null ? null : thumbnails} />
              </button>
              <div className="public-file__text">
                <p className="public-file__name">
                  {file.hiddenName ? 'Hidden file name' : file.name}
                </p>
                <p className="public-muted">{formatBytes(file.sizeBytes)}</p>
              </div>
              {file.canDownload ? (
                <button
                  type="button"
                  className="button"
                  disabled={downloading !== null}
                  onClick={() => void start(file)}
                >
                  Download
                </button>
              ) : null}
            </li>
          ))}
        </ul>
        {state.cursor === null ? null : (
          <button
            type="button"
            className="button public-more"
            disabled={album.loadingMore}
            onClick={album.loadMore}
          >
            {album.loadingMore ? 'Loading…' : 'Load more'}
          </button>
        )}
        {album.moreError === null ? null : (
          <p className="public-error" role="alert">
            {album.moreError}
          </p>
        )}
      </>
    );
  }

  const viewerItems: ViewerItem[] = files.map((file) => ({
    id: file.id,
    name: file.hiddenName ? '' : file.name,
    sizeBytes: file.sizeBytes,
    isFavorite: false,
  }));
  const fileOf = (item: ViewerItem) => files.find((file) => file.id === item.id);
  const shown = viewing === null ? undefined : files[viewing];

  return (
    <section ref={sectionRef} id={id} className="card public-album" aria-label={name}>
      <div className="public-album__head">
        <h2 ref={headingRef} className="public-album__title" tabIndex={-1}>
          {name}
        </h2>
        {onClose === undefined ? null : (
          <button type="button" className="button" onClick={onClose}>
            Close
          </button>
        )}
      </div>
      {body}
      {viewing === null || shown === undefined ? null : (
        <PhotoViewer
          items={viewerItems}
          index={viewing}
          onIndexChange={setViewing}
          onClose={() => {
            setViewing(null);
          }}
          onFavoriteChange={forget}
          onRemoved={forget}
          allowFavorite={false}
          allowDelete={false}
          allowDownload={shown.canDownload}
          loadPreview={(item) => {
            const file = fileOf(item);
            return file === undefined
              ? Promise.reject(new Error('Failed to load the photo'))
              : preview(file, pin);
          }}
          onDownload={async (item) => {
            const file = fileOf(item);
            if (file === undefined) throw new Error('Could not start the download.');
            startDownload(await download(file, pin), item.name);
          }}
        />
      )}
    </section>
  );
}

function Thumbnail({ file, thumbnails }: { file: PublicFile; thumbnails: ThumbnailMap | null }) {
  // Answered thumbnails come from the map (absent: still waiting); share links carry their own.
  const url = thumbnails === null ? (file.thumbnailUrl ?? null) : thumbnails.get(file.id);
  if (url === undefined)
    return <div className="public-thumb public-thumb--waiting" aria-hidden="true" />;
  if (url === null || url === '') {
    return (
      <div className="public-thumb" aria-hidden="true">
        <EventMarks.image size={24} />
      </div>
    );
  }
  return (
    <img className="public-thumb" src={url} alt={file.hiddenName ? '' : file.name} loading="lazy" />
  );
}

function PinForm({
  message,
  onUnlock,
}: {
  message: string | null;
  onUnlock: (pin: string) => void;
}) {
  const [pin, setPin] = useState('');
  const id = useId();
  const submit = useCallback(() => {
    if (pin !== '') onUnlock(pin);
  }, [pin, onUnlock]);
  return (
    <form
      className="public-pin"
      onSubmit={(event) => {
        event.preventDefault();
        submit();
      }}
    >
      {message === null ? null : (
        <p className="public-error" role="alert">
          {message}
        </p>
      )}
      <p>This album is locked. Enter its PIN to view it.</p>
      <label htmlFor={id}>Album PIN</label>
      <input
        id={id}
        className="input"
        type="password"
        inputMode="numeric"
        autoComplete="off"
        value={pin}
        onChange={(event) => {
          setPin(event.target.value);
        }}
      />
      <button type="submit" className="button button--primary">
        Unlock album
      </button>
    </form>
  );
}
