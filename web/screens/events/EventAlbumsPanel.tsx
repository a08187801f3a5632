// The event screen's albums: their order, the link opt-out, removal, and the
// "Add albums" dialog. Every change is sent, then the screen reloads.
import { useState } from 'react';
import { ConfirmDialog, EmptyState, getServiceApi, Icons, showToast } from '../../core';
import { AddAlbumsDialog } from './AddAlbumsDialog';
import { copyLink } from './copy-link';
import type { EventAlbum } from './event-record';
import { plural } from './event-format';
import { EventMarks } from './event-marks';
import { toastFailure } from './failure-toast';

export interface EventAlbumsPanelProps {
  eventId: string;
  albums: readonly EventAlbum[];
  covers: ReadonlyMap<string, string>;
  /** The first live link's address, when there is one. */
  liveAddress: string | null;
  onChanged: () => void;
}

/** The order with the album at `index` swapped with its neighbour. */
export function movedOrder(albums: readonly EventAlbum[], index: number, step: -1 | 1): string[] {
  const ids = albums.map((a) => a.albumId);
  const other = index + step;
  const a = ids[index];
  const b = ids[other];
  if (a === undefined || b === undefined) return ids;
  ids[index] = b;
  ids[other] = a;
  return ids;
}

export function EventAlbumsPanel({
  eventId,
  albums,
  covers,
  liveAddress,
  onChanged,
}: EventAlbumsPanelProps) {
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  const [adding, setAdding] = useState(false);
  const [removing, setRemoving] = useState<EventAlbum | null>(null);

  const runFor = async (albumId: string, failureTitle: string, request: () => Promise<unknown>) => {
    setBusy((previous) => new Set(previous).add(albumId));
    try {
      await request();
      onChanged();
      return true;
    } catch (failure) {
      toastFailure(failureTitle, failure);
      return false;
    } finally {
      setBusy((previous) => {
        const next = new Set(previous);
        next.delete(albumId);
        return next;
      });
    }
  };

  const events = getServiceApi().events;
  const addButton = (
    <button
      type="button"
      className="button"
      onClick={() => {
        setAdding(true);
      }}
    >
      <Icons.plus size={16} />
      Add albums
    </button>
  );

  return (
    <section className="card event-panel" aria-labelledby="event-albums-title">
      <div className="event-panel__head">
        <h2 id="event-albums-title" className="event-panel__title">
          Albums
        </h2>
        {albums.length === 0 ? null : addButton}
      </div>
      {albums.length === 0 ? (
        <EmptyState
          icon={<Icons.albums size={32} />}
          title="No albums yet"
          description="Add the albums from this occasion. An album can belong to one event at a time."
          action={addButton}
          secondaryAction={
            liveAddress === null ? undefined : (
              <button type="button" className="button" onClick={() => void copyLink(liveAddress)}>
                Copy link
              </button>
            )
          }
        />
      ) : (
        <ul className="event-albums">
          {albums.map((album, index) => {
            const running = busy.has(album.albumId);
            const cover = album.coverFileId === null ? undefined : covers.get(album.coverFileId);
            return (
              <li
                key={album.albumId}
                className={album.linkExcluded ? 'event-album event-album--excluded' : 'event-album'}
              >
                <div className="event-album__cover">
                  {cover === undefined ? (
                    <EventMarks.image size={28} />
                  ) : (
                    <img src={cover} alt="" />
                  )}
                </div>
                <div className="event-album__text">
                  <p className="event-album__name">{album.name}</p>
                  <p className="event-muted">
                    {plural(album.photoCount, 'photo', 'photos')}
                    {album.pinRequired ? ' · PIN' : ''}
                  </p>
                </div>
                <div className="event-album__actions">
                  <button
                    type="button"
                    className="icon-button"
                    aria-label="Move earlier"
                    title="Move earlier"
                    disabled={running || index === 0}
                    onClick={() =>
                      void runFor(album.albumId, 'Could not reorder', () =>
                        events.reorder(eventId, movedOrder(albums, index, -1)),
                      )
                    }
                  >
                    <EventMarks.up size={18} />
                  </button>
                  <button
                    type="button"
                    className="icon-button"
                    aria-label="Move later"
                    title="Move later"
                    disabled={running || index === albums.length - 1}
                    onClick={() =>
                      void runFor(album.albumId, 'Could not reorder', () =>
                        events.reorder(eventId, movedOrder(albums, index, 1)),
                      )
                    }
                  >
                    <EventMarks.down size={18} />
                  </button>
                  <button
                    type="button"
                    className="icon-button"
                    aria-label={
                      album.linkExcluded
                        ? `Include ${album.name} in event links`
                        : `Exclude ${album.name} from event links`
                    }
                    title={
                      album.linkExcluded ? 'Excluded from event links' : 'Included in event links'
                    }
                    aria-pressed={!album.linkExcluded}
                    disabled={running}
                    onClick={() =>
                      void runFor(album.albumId, 'Could not update the album', () =>
                        events.updateAssociation(eventId, album.albumId, {
                          linkExcluded: !album.linkExcluded,
                        }),
                      )
                    }
                  >
                    {album.linkExcluded ? (
                      <EventMarks.eyeOff size={18} />
                    ) : (
                      <EventMarks.eye size={18} />
                    )}
                  </button>
                  <button
                    type="button"
                    className="icon-button"
                    aria-label="Remove from event"
                    title="Remove from event"
                    disabled={running}
                    onClick={() => {
                      setRemoving(album);
                    }}
                  >
                    <EventMarks.trash size={18} />
                  </button>
                </div>
              </li>
            );
          })}
        </ul>
      )}

      {adding ? (
        <AddAlbumsDialog
          eventId={eventId}
          inEvent={new Set(albums.map((a) => a.albumId))}
          onClose={() => {
            setAdding(false);
          }}
          onDone={onChanged}
        />
      ) : null}

      <ConfirmDialog
        isOpen={removing !== null}
        title={`Remove ${removing?.name ?? ''} from the event?`}
        message="The album, its photos and its own share links are untouched. You can add it back any time."
        confirmLabel="Remove from event"
        destructive
        onCancel={() => {
          setRemoving(null);
        }}
        onConfirm={() => {
          const album = removing;
          setRemoving(null);
          if (album === null) return;
          void runFor(album.albumId, 'Could not remove the album', () =>
            events.detachAlbum(eventId, album.albumId),
          ).then((removed) => {
            if (removed) {
              showToast(
                'success',
                'Album removed from the event',
                'The album and its photos are untouched.',
              );
            }
          });
        }}
      />
    </section>
  );
}
