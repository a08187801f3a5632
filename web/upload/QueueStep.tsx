// Step 3 of the upload screen: the queue's figures, its rows 40 at a time, and
// what the last run left to do (the rest, the failed, or nothing).
import { Icons, Link } from '../core';
import type { UploadQueueSnapshot } from './upload-queue';
import {
  PAGE_SIZE,
  pageCount,
  plural,
  sizeText,
  STATE_LABELS,
  uploadedAlbums,
} from './upload-texts';
import type { UploadItem } from './upload-types';

export interface QueueStepProps {
  snapshot: UploadQueueSnapshot;
  page: number;
  onPage: (page: number) => void;
  /** The name of the album the last run sent to, when it is known. */
  albumName: string | null;
  onCancel: () => void;
  onClear: () => void;
  onUploadRest: () => void;
  onRetryFailed: () => void;
}

export function QueueStep(props: QueueStepProps) {
  const { snapshot, page, onPage, albumName, onCancel, onClear } = props;
  const { items, running, summary, stats } = snapshot;
  const pages = pageCount(items.length);
  const first = page * PAGE_SIZE;
  const rows = items.slice(first, first + PAGE_SIZE);
  const succeeded =
    summary !== null && !summary.stopped && summary.uploaded > 0 && summary.failed === 0;
  // Read only once the run is over: the whole list, not a page of it.
  const albums = succeeded ? uploadedAlbums(items, snapshot.albumId) : new Set<string>();
  const oneAlbum = albums.size <= 1;

  return (
    <section className="card upload-step" aria-labelledby="upload-step-queue">
      <div className="upload-queue__head">
        <div>
          <h2 id="upload-step-queue" className="upload-step__title">
            {running ? 'Uploading' : 'Uploaded'} {stats.done} of {stats.total}
          </h2>
          <p className="upload-muted">
            {sizeText(stats.settledBytes)} of {sizeText(stats.totalBytes)}
            {stats.skippedDupes > 0 ? ` · ${String(stats.skippedDupes)} already in this album` : ''}
            {stats.failed > 0 ? ` · ${String(stats.failed)} failed` : ''}
          </p>
        </div>
        {running ? (
          <div className="upload-queue__controls">
            <span className="upload-badge">
              <span className="upload-spinner" aria-hidden="true" />
              working
            </span>
            <button type="button" className="button" onClick={onCancel}>
              Cancel upload
            </button>
          </div>
        ) : (
          <button type="button" className="button" onClick={onClear}>
            Clear list
          </button>
        )}
      </div>
      <div
        className="upload-bar"
        role="progressbar"
        aria-label="Upload progress"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={stats.percent}
      >
        <div className="upload-bar__fill" style={{ width: `${String(stats.percent)}%` }} />
      </div>

      {succeeded ? (
        <div className="upload-banner upload-banner--success" role="status">
          <p>
            <strong>{plural(summary.uploaded, 'photo')} uploaded</strong>
            {!oneAlbum
              ? ` to ${String(albums.size)} albums`
              : albumName === null
                ? ''
                : ` to "${albumName}"`}
            {summary.skipped > 0 ? ` · ${String(summary.skipped)} already there` : ''}
          </p>
          {snapshot.albumId === null || !oneAlbum ? null : (
            <Link href={`/photos/albums/${snapshot.albumId}`} className="button">
              View album
            </Link>
          )}
        </div>
      ) : null}

      {items.length === 0 ? (
        <p className="upload-muted">Nothing picked yet. Go back and choose photos.</p>
      ) : (
        <ul className="upload-rows">
          {rows.map((item) => (
            <QueueRow key={item.id} item={item} />
          ))}
        </ul>
      )}

      {items.length > PAGE_SIZE ? (
        <div className="upload-pager">
          <button
            type="button"
            className="button"
            disabled={page === 0}
            onClick={() => {
              onPage(page - 1);
            }}
          >
            Previous
          </button>
          <span className="upload-muted">
            Showing {first + 1}-{first + rows.length} of {items.length}
          </span>
          <button
            type="button"
            className="button"
            disabled={page >= pages - 1}
            onClick={() => {
              onPage(page + 1);
            }}
          >
            Next
          </button>
        </div>
      ) : null}

      <RunOutcome {...props} />
    </section>
  );
}

function RunOutcome({ snapshot, onClear, onUploadRest, onRetryFailed }: QueueStepProps) {
  const { summary, stats } = snapshot;
  if (summary === null) return null;
  if (summary.stopped) {
    return (
      <div className="upload-banner upload-banner--warning" role="status">
        <p>
          <strong>Upload cancelled</strong> {summary.uploaded} uploaded
          {stats.pending > 0 ? ` · ${String(stats.pending)} not sent` : ''}
          {summary.failed > 0 ? ` · ${String(summary.failed)} failed` : ''}
        </p>
        <div className="upload-banner__actions">
          {stats.pending > 0 ? (
            <button type="button" className="button button--primary" onClick={onUploadRest}>
              Upload the rest
            </button>
          ) : null}
          <button type="button" className="button" onClick={onClear}>
            Clear list
          </button>
        </div>
      </div>
    );
  }
  if (summary.failed === 0) return null;
  return (
    <div className="upload-banner upload-banner--error" role="alert">
      <p>
        <strong>{plural(summary.failed, 'upload')} failed</strong>
      </p>
      <div className="upload-banner__actions">
        <button type="button" className="button button--primary" onClick={onRetryFailed}>
          Retry failed
        </button>
        <button type="button" className="button" onClick={onClear}>
          Clear list
        </button>
      </div>
    </div>
  );
}

function QueueRow({ item }: { item: UploadItem }) {
  const { candidate, state, progress } = item;
  const moving = state === 'uploading' || state === 'confirming';
  return (
    <li className={`upload-row upload-row--${state}`}>
      <Icons.images size={18} className="upload-row__icon" />
      <div className="upload-row__main">
        <span className="upload-row__name" title={candidate.relPath}>
          {candidate.name}
        </span>
        {state === 'error' ? (
          <span className="upload-row__sub upload-row__sub--error">
            {item.message ?? 'Upload failed'}
          </span>
        ) : (
          <span className="upload-row__sub">{candidate.relPath}</span>
        )}
        {moving ? (
          <span className="upload-row__bar" aria-hidden="true">
            <span style={{ width: `${String(progress)}%` }} />
          </span>
        ) : null}
      </div>
      <span className="upload-row__size">
        {state === 'uploading'
          ? `${String(progress)}% · ${sizeText(candidate.sizeBytes)}`
          : sizeText(candidate.sizeBytes)}
      </span>
      <span className={`upload-row__state upload-row__state--${state}`}>{STATE_LABELS[state]}</span>
    </li>
  );
}
