// "Add photos": files dropped or picked here upload straight into the album
// through the in-page upload driver, with the list of files, what was
// skipped and why, the overall progress, and "Retry failed". It cannot be
// closed while files are on their way, and leaving the page then asks first:
// the browser's own question for an unload, ours for a move inside the app
// (Back included), which on "Leave anyway" stops the run and says how many
// photos never reached the album.
import { useEffect, useRef, useState, type DragEvent } from 'react';
import { useBlocker } from 'react-router';
import { ConfirmDialog, formatBytes, showToast, useProfile } from '../../core';
import { PhotoMarks } from '../library/photo-icons';
import { DialogFrame } from './DialogFrame';
import { filesFromDrop, filesFromInput, type PickedFile } from './folder-walk';
import { rejectionSummary } from './photo-acceptance';
import { addedText, duplicateNotice, failedText, tally } from './upload-texts';
import { useAlbumUpload, type UploadEntry } from './use-album-upload';

export interface AddPhotosDialogProps {
  isOpen: boolean;
  albumId: string;
  albumName: string;
  albumPin: string | null;
  onClose: () => void;
  /** Called once per opening, when the first file has been added to the album. */
  onFirstUploaded: () => void;
}

/** Each opening starts with an empty list. */
export function AddPhotosDialog({ isOpen, ...rest }: AddPhotosDialogProps) {
  return isOpen ? <AddPhotos {...rest} /> : null;
}

function qualityOf(limits: Record<string, unknown> | undefined): number | undefined {
  const q = limits?.imageQuality;
  return typeof q === 'number' && Number.isFinite(q) ? Math.min(1, Math.max(0, q)) : undefined;
}

function statusText(e: UploadEntry): string {
  switch (e.status) {
    case 'queued':
      return e.message ?? 'Waiting';
    case 'uploading':
      return `${String(e.progress)}%`;
    case 'done':
      return 'Added';
    case 'cancelled':
      return e.message ?? 'Cancelled';
    case 'error':
      return e.message ?? 'Upload failed';
  }
}

function AddPhotos({
  albumId,
  albumName,
  albumPin,
  onClose,
  onFirstUploaded,
}: Omit<AddPhotosDialogProps, 'isOpen'>) {
  const profile = useProfile();
  const upload = useAlbumUpload(
    {
      albumId,
      albumPin,
      quality: profile.state.status === 'ready' ? qualityOf(profile.state.data.limits) : undefined,
      // Only a profile that could not be read sends the driver to its default tier.
      profileRead: profile.state.status !== 'error',
    },
    onFirstUploaded,
  );
  const browse = useRef<HTMLInputElement>(null);
  const folder = useRef<HTMLInputElement>(null);
  const [dragging, setDragging] = useState(false);
  const [showSkipped, setShowSkipped] = useState(false);

  const t = tally(upload.entries);
  const settled = t.total > 0 && !t.running;
  const blocker = useBlocker(t.running);
  const isAsking = blocker.state === 'blocked';

  // Set once the move goes on, so a render that still shows the question cannot pass it twice.
  const proceeded = useRef(false);

  // The run may end while the question is open: nothing is lost by going on then.
  useEffect(() => {
    if (blocker.state === 'blocked' && !t.running && !proceeded.current) {
      proceeded.current = true;
      blocker.proceed();
    }
  }, [t.running, blocker]);

  const leaveAnyway = () => {
    if (blocker.state !== 'blocked' || proceeded.current) return;
    proceeded.current = true;
    const total = t.total;
    void upload.abandon().then((missing) => {
      if (missing > 0) {
        showToast(
          'error',
          `${String(missing)} of ${String(total)} ${total === 1 ? 'photo was' : 'photos were'} not added to ${albumName}`,
          'The upload stopped when you left. Add them again from the album.',
        );
      }
    });
    blocker.proceed();
  };

  useEffect(() => {
    if (!t.running) return;
    const onLeave = (event: BeforeUnloadEvent) => {
      event.preventDefault();
    };
    window.addEventListener('beforeunload', onLeave);
    return () => {
      window.removeEventListener('beforeunload', onLeave);
    };
  }, [t.running]);

  const take = (picked: PickedFile[]) => {
    if (picked.length > 0) upload.add(picked);
  };

  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    setDragging(false);
    void filesFromDrop(event.dataTransfer).then(take);
  };

  const summary = rejectionSummary(upload.rejections);
  const duplicates = duplicateNotice(upload.duplicates);
  const nothingYet = upload.entries.length === 0;

  return (
    <DialogFrame
      title="Add photos"
      subtitle={`They upload straight into ${albumName}. No need to leave this page.`}
      closable={!t.running}
      busyTitle="Uploads are still running"
      onClose={onClose}
      wide
    >
      <div
        className={dragging ? 'add-photos add-photos--dragging' : 'add-photos'}
        onDragOver={(event) => {
          event.preventDefault();
          setDragging(true);
        }}
        onDragLeave={() => {
          setDragging(false);
        }}
        onDrop={onDrop}
      >
        <input
          ref={browse}
          type="file"
          accept="image/*"
          multiple
          hidden
          data-testid="browse-files"
          onChange={(event) => {
            take(filesFromInput(event.target.files));
            event.target.value = '';
          }}
        />
        <input
          ref={(element) => {
            folder.current = element;
            element?.setAttribute('webkitdirectory', '');
          }}
          type="file"
          multiple
          hidden
          data-testid="choose-folder"
          onChange={(event) => {
            take(filesFromInput(event.target.files));
            event.target.value = '';
          }}
        />

        {nothingYet ? (
          <div className="drop-zone">
            <PhotoMarks.image size={36} />
            <p className="drop-zone__title">Drop photos here</p>
            <p className="album-field__note">
              Uploading starts immediately. Only images are accepted.
            </p>
            <div className="drop-zone__buttons">
              <button
                type="button"
                className="button button--primary"
                onClick={() => browse.current?.click()}
              >
                Browse files
              </button>
              <button
                type="button"
                className="button"
                title="Upload every image inside a folder"
                onClick={() => folder.current?.click()}
              >
                <PhotoMarks.folder size={16} />
                Choose a folder
              </button>
            </div>
          </div>
        ) : (
          <>
            <div className="add-progress" aria-live="polite">
              <div
                className="add-progress__bar"
                role="progressbar"
                aria-label="Upload progress"
                aria-valuenow={t.percent}
                aria-valuemin={0}
                aria-valuemax={100}
              >
                <span style={{ width: `${String(t.percent)}%` }} />
              </div>
              <p className="add-progress__line">
                <strong>{`${String(t.percent)}%`}</strong>{' '}
                {`${String(t.done)}/${String(t.total)} · ${formatBytes(t.totalBytes)}`}
                {t.failed > 0 ? ` · ${String(t.failed)} failed` : ''}
              </p>
            </div>
            <ul className="add-list">
              {upload.entries.map((e) => (
                <li key={e.id} className={`add-list__row add-list__row--${e.status}`}>
                  <span className="add-list__name" title={e.relativePath}>
                    {e.relativePath}
                  </span>
                  <span className="add-list__size">{formatBytes(e.size)}</span>
                  <span className="add-list__status">{statusText(e)}</span>
                </li>
              ))}
            </ul>
          </>
        )}

        {summary === null ? null : (
          <div className="add-notice">
            <span>{summary}</span>{' '}
            <button
              type="button"
              className="link-button"
              aria-expanded={showSkipped}
              onClick={() => {
                setShowSkipped((on) => !on);
              }}
            >
              {showSkipped ? 'Hide' : 'See which'}
            </button>
            {showSkipped ? (
              <ul className="add-notice__list">
                {upload.rejections.map((r, i) => (
                  <li key={i}>{r.message}</li>
                ))}
              </ul>
            ) : null}
          </div>
        )}
        {duplicates === null ? null : (
          <div className="add-notice" role="status">
            <strong>Some photos were skipped.</strong> {duplicates}
          </div>
        )}

        {nothingYet ? null : settled && t.failed === 0 ? (
          <div className="add-footer">
            <span>{addedText(t.done, albumName)}</span>
            <div className="drop-zone__buttons">
              <button type="button" className="button" onClick={() => browse.current?.click()}>
                Add more
              </button>
              <button type="button" className="button button--primary" onClick={onClose}>
                Done
              </button>
            </div>
          </div>
        ) : settled ? (
          <div className="add-footer">
            <span className="album-form__error">{failedText(t.failed)}</span>
            <div className="drop-zone__buttons">
              <button type="button" className="button" onClick={upload.retryFailed}>
                Retry failed
              </button>
            </div>
          </div>
        ) : (
          <p className="album-field__note">Keep this open while they finish.</p>
        )}
      </div>
      <ConfirmDialog
        isOpen={isAsking}
        title="Photos are still uploading"
        message={`${String(t.total - t.done)} of ${String(t.total)} photos have not reached ${albumName} yet. If you leave now, they are not uploaded.`}
        confirmLabel="Leave anyway"
        cancelLabel="Stay"
        destructive
        onConfirm={leaveAnyway}
        onCancel={() => {
          if (blocker.state === 'blocked') blocker.reset();
        }}
      />
    </DialogFrame>
  );
}
