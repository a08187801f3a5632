// "Add to album": the caller's albums to put the chosen photos into; one
// press adds them all (PATCH "/albums/{id}/files"), says so and closes. A
// refusal shows inside the dialog and keeps it open.
import { useId, useState } from 'react';
import {
  EmptyState,
  errorText,
  getServiceApi,
  Icons,
  Link,
  LoadingBlock,
  Modal,
  photoCountText,
  ResourceView,
  showToast,
} from '../../core';
import { PhotoMarks } from './photo-icons';
import { useAlbumChoices, type AlbumChoice } from './use-album-choices';
import './library.css';

export interface AddToAlbumDialogProps {
  fileIds: readonly string[];
  onClose: () => void;
  /** Called once the photos are in the album. */
  onAdded: (albumId: string) => void;
}

const photosText = (n: number) => `${String(n)} ${n === 1 ? 'photo' : 'photos'}`;

export function AddToAlbumDialog({ fileIds, onClose, onAdded }: AddToAlbumDialogProps) {
  const titleId = useId();
  const albums = useAlbumChoices();
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  const add = async (album: AlbumChoice) => {
    if (busy !== null) return;
    setBusy(album.id);
    setError(null);
    try {
      await getServiceApi().albums.addFiles(album.id, fileIds);
      showToast('success', `Added ${photosText(fileIds.length)} to ${album.name}`);
      onAdded(album.id);
      onClose();
    } catch (thrown) {
      setError(errorText(thrown, 'Could not add to the album'));
    } finally {
      setBusy(null);
    }
  };

  return (
    <Modal
      labelledBy={titleId}
      className="dialog add-to-album"
      onClose={() => {
        if (busy === null) onClose();
      }}
    >
      <div className="add-to-album__head">
        <h2 id={titleId} className="dialog__title">
          Add to album
        </h2>
        <button
          type="button"
          className="icon-button"
          aria-label="Close"
          disabled={busy !== null}
          onClick={onClose}
        >
          <Icons.close size={18} />
        </button>
      </div>
      <p className="dialog__message">{`Choose the album for ${photosText(fileIds.length)}.`}</p>
      <ResourceView
        resource={albums}
        loading={<LoadingBlock rows={3} label="Loading albums" />}
        errorTitle="Could not load your albums"
      >
        {(list) =>
          list.length === 0 ? (
            <EmptyState
              icon={<PhotoMarks.folder size={28} />}
              title="No albums yet"
              description="Create an album first, then add photos to it."
              action={
                <Link href="/photos/albums?new=1" className="button button--primary">
                  New album
                </Link>
              }
            />
          ) : (
            <ul className="add-to-album__list">
              {list.map((album) => (
                <li key={album.id}>
                  <button
                    type="button"
                    className="add-to-album__choice"
                    disabled={busy !== null}
                    onClick={() => void add(album)}
                  >
                    <span className="add-to-album__name">{album.name}</span>
                    <span className="add-to-album__count">
                      {busy === album.id ? 'Adding…' : photoCountText(album.photoCount ?? 0)}
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          )
        }
      </ResourceView>
      {error === null ? null : (
        <p className="add-to-album__error" role="alert">
          {error}
        </p>
      )}
    </Modal>
  );
}
