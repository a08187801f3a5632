// "/e/:slug": what an event link shows a guest, without a session and outside
// the app frame: the password gate, the album cards, one opened album at a
// time with its PIN, its files and their downloads.
import { useCallback, useRef, useState } from 'react';
import {
  ApiError,
  errorCode,
  errorText,
  getServiceApi,
  photoCountText,
  useRouteParams,
} from '../../core';
import { EventMarks } from '../events/event-marks';
import { accessOptions, grantOf, segment } from './link-access';
import { PasswordGate } from './PasswordGate';
import { PublicAlbumView } from './PublicAlbumView';
import { PublicFrame, PublicNotice } from './PublicFrame';
import {
  filePage,
  PAGE_SIZE,
  type FilesMeta,
  type PublicEvent,
  type PublicEventAlbum,
  type PublicFile,
} from './public-record';
import { publicThumbnailUrls, type ThumbnailRequest } from './public-thumbnails';
import type { LoadPage } from './use-album-pages';
import { usePublicEvent } from './use-public-event';
import { usePublicThumbnails, type ThumbnailMap } from './use-public-thumbnails';

const OPENED_ALBUM_ID = 'opened-event-album';

export function PublicEventPage() {
  const slug = useRouteParams().slug ?? '';
  const [grant, setGrant] = useState<string | null>(null);
  const page = usePublicEvent(slug, grant);
  const { state } = page;

  if (state.status === 'loading') {
    return (
      <PublicFrame>
        <p className="public-muted">Loading…</p>
      </PublicFrame>
    );
  }
  if (state.status === 'error') {
    const failure = state.error;
    let text = errorText(failure, 'Could not load this event.');
    if (failure instanceof ApiError && (failure.status === 404 || failure.status === 410)) {
      text = 'This event link is invalid, revoked, or expired.';
    } else if (errorCode(failure) === 'ANON_VIEW_DISABLED') {
      text = 'This event is not available for public viewing.';
    }
    return (
      <PublicFrame>
        <PublicNotice>{text}</PublicNotice>
      </PublicFrame>
    );
  }
  return (
    <PublicFrame>
      <EventView
        slug={slug}
        grant={grant}
        page={state.data}
        onUnlock={async (password) => {
          const answer = await getServiceApi().events.publicUnlock(segment(slug), password);
          const next = grantOf(answer);
          // A new grant reloads by itself; a cookie-only unlock needs the ask.
          if (next === null || next === grant) page.reload();
          else setGrant(next);
        }}
      />
    </PublicFrame>
  );
}

function EventView({
  slug,
  grant,
  page,
  onUnlock,
}: {
  slug: string;
  grant: string | null;
  page: PublicEvent;
  onUnlock: (password: string) => Promise<void>;
}) {
  const [openAlbum, setOpenAlbum] = useState<PublicEventAlbum | null>(null);
  // "Close" hands the focus back to the card that opened the album.
  const cards = useRef(new Map<string, HTMLButtonElement>());
  // The PIN entered for one album is held until another album opens.
  const [held, setHeld] = useState<{ albumId: string; pin: string } | null>(null);
  const gated = page.requiresPassword;
  const request = useCallback<ThumbnailRequest>(
    (ids, pin) => publicThumbnailUrls(slug, ids, pin, grant),
    [slug, grant],
  );
  const covers = usePublicThumbnails(
    gated ? null : request,
    [page.event.coverFileId, ...page.albums.map((a) => a.coverFileId)],
    null,
  );
  // The cover spans the page: its preview, not a thumbnail drawn large.
  const hero = usePublicThumbnails(
    gated ? null : request,
    [page.event.coverFileId],
    null,
    'preview',
  );
  const coverUrl = page.event.coverFileId === null ? undefined : hero.get(page.event.coverFileId);

  return (
    <>
      <header className="public-hero">
        {coverUrl === undefined || coverUrl === null ? null : (
          <img className="public-hero__cover" src={coverUrl} alt="" />
        )}
        <h1 className="public-hero__title">{page.event.name ?? 'Event'}</h1>
        {page.event.description === null || page.event.description === '' ? null : (
          <p className="public-hero__description">{page.event.description}</p>
        )}
      </header>
      {gated ? (
        <PasswordGate title="This event is password protected" onUnlock={onUnlock} />
      ) : page.albums.length === 0 ? (
        <p className="public-muted">This event has no albums to show yet.</p>
      ) : (
        <>
          <ul className="public-albums">
            {page.albums.map((album) => (
              <li key={album.albumId}>
                <AlbumCard
                  album={album}
                  covers={covers}
                  isOpen={openAlbum?.albumId === album.albumId}
                  cardRef={(button) => {
                    if (button === null) cards.current.delete(album.albumId);
                    else cards.current.set(album.albumId, button);
                  }}
                  onOpen={() => {
                    if (held !== null && held.albumId !== album.albumId) setHeld(null);
                    setOpenAlbum(album);
                  }}
                />
              </li>
            ))}
          </ul>
          {openAlbum === null ? null : (
            <OpenedEventAlbum
              key={openAlbum.albumId}
              slug={slug}
              grant={grant}
              album={openAlbum}
              request={request}
              heldPin={held?.albumId === openAlbum.albumId ? held.pin : null}
              onPin={(pin) => {
                setHeld({ albumId: openAlbum.albumId, pin });
              }}
              onClose={() => {
                cards.current.get(openAlbum.albumId)?.focus();
                setOpenAlbum(null);
              }}
            />
          )}
        </>
      )}
    </>
  );
}

function AlbumCard({
  album,
  covers,
  isOpen,
  cardRef,
  onOpen,
}: {
  album: PublicEventAlbum;
  covers: ThumbnailMap;
  isOpen: boolean;
  cardRef: (button: HTMLButtonElement | null) => void;
  onOpen: () => void;
}) {
  const cover = album.coverFileId === null ? null : covers.get(album.coverFileId);
  return (
    <button
      ref={cardRef}
      type="button"
      className={isOpen ? 'public-album-card public-album-card--open' : 'public-album-card'}
      aria-expanded={isOpen}
      aria-controls={isOpen ? OPENED_ALBUM_ID : undefined}
      onClick={onOpen}
    >
      <span className="public-album-card__cover">
        {cover === undefined ? (
          <span className="public-thumb--waiting" aria-hidden="true" />
        ) : cover === null ? (
          <EventMarks.image size={28} />
        ) : (
          <img src={cover} alt="" />
        )}
      </span>
      <span className="public-album-card__name">{album.name}</span>
      <span className="public-muted">{photoCountText(album.photoCount)}</span>
      {album.state === 'locked' ? <span className="public-badge">PIN required</span> : null}
      {album.state === 'restricted' ? <span className="public-badge">Restricted</span> : null}
    </button>
  );
}

function OpenedEventAlbum({
  slug,
  grant,
  album,
  request,
  heldPin,
  onPin,
  onClose,
}: {
  slug: string;
  grant: string | null;
  album: PublicEventAlbum;
  request: ThumbnailRequest;
  heldPin: string | null;
  onPin: (pin: string) => void;
  onClose: () => void;
}) {
  const loadPage = useCallback<LoadPage>(
    async (pin, before) => {
      const answer = await getServiceApi().events.publicAlbumFiles<unknown, FilesMeta>(
        segment(slug),
        segment(album.albumId),
        { limit: PAGE_SIZE, before: before ?? undefined, albumPin: pin ?? undefined },
        accessOptions(grant),
      );
      return filePage(answer.data, answer.meta);
    },
    [slug, grant, album.albumId],
  );
  const download = useCallback(
    async (file: PublicFile, pin: string | null) => {
      const answer = await getServiceApi().events.publicDownload<{ downloadUrl?: unknown }>(
        segment(slug),
        segment(album.albumId),
        segment(file.id),
        pin ?? undefined,
        accessOptions(grant),
      );
      if (typeof answer.downloadUrl !== 'string' || answer.downloadUrl === '') {
        throw new Error('Could not start the download.');
      }
      return answer.downloadUrl;
    },
    [slug, grant, album.albumId],
  );
  const preview = useCallback(
    async (file: PublicFile, pin: string | null) => {
      const [answer] = await publicThumbnailUrls(slug, [file.id], pin, grant);
      const url = answer?.previewUrl;
      if (typeof url !== 'string' || url === '') throw new Error('Could not load this photo.');
      return url;
    },
    [slug, grant],
  );
  return (
    <PublicAlbumView
      id={OPENED_ALBUM_ID}
      takesFocus
      preview={preview}
      name={album.name}
      onClose={onClose}
      loadPage={loadPage}
      download={download}
      thumbnailRequest={request}
      heldPin={heldPin}
      onPin={onPin}
    />
  );
}
