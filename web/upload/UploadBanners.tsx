// The banners of the upload screen: the queue's notice, the files the engine
// will not upload, the unfinished upload of an earlier run of the program, and
// a run waiting for the service.
import { useState } from 'react';
import type { SkippedFile } from '../core/desktop/commands';
import { plural, skippedBannerParts } from './upload-texts';
import type { WaitReason } from './upload-run';

export function NoticeBanner({ notice, onDismiss }: { notice: string; onDismiss: () => void }) {
  return (
    <div className="upload-banner upload-banner--notice" role="status">
      <p>
        <strong>{notice}</strong>
      </p>
      <button type="button" className="button" onClick={onDismiss}>
        Dismiss
      </button>
    </div>
  );
}

export function SkippedBanner({
  skipped,
  ignored,
}: {
  skipped: readonly SkippedFile[];
  ignored: number;
}) {
  const [open, setOpen] = useState(false);
  const parts = skippedBannerParts(skipped, ignored);
  if (parts === null) return null;
  return (
    <div className="upload-banner upload-banner--muted">
      <p>
        <strong>{parts.total}</strong>
        {parts.detail}
      </p>
      {skipped.length > 0 ? (
        <button
          type="button"
          className="button"
          aria-expanded={open}
          onClick={() => {
            setOpen((o) => !o);
          }}
        >
          {open ? 'Hide' : 'See which'}
        </button>
      ) : null}
      {open ? (
        <ul className="upload-skipped">
          {skipped.map((entry, i) => (
            <li key={`${String(i)}:${entry.name}`}>
              <strong>{entry.name}</strong> - {entry.reason}
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}

export function ResumeBanner({
  count,
  onResume,
  onDiscard,
}: {
  count: number;
  onResume: () => void;
  onDiscard: () => void;
}) {
  return (
    <div className="upload-banner upload-banner--warning" role="status">
      <p>
        <strong>
          {plural(count, 'photo')} {count === 1 ? 'was' : 'were'} not uploaded
        </strong>{' '}
        when Lumeno last stopped.
      </p>
      <div className="upload-banner__actions">
        <button type="button" className="button button--primary" onClick={onResume}>
          Resume
        </button>
        <button type="button" className="button" onClick={onDiscard}>
          Discard
        </button>
      </div>
    </div>
  );
}

export function WaitingBanner({ reason }: { reason: WaitReason }) {
  return (
    <div className="upload-banner upload-banner--notice" role="status">
      <p>
        <strong>
          {reason === 'disk' ? 'Waiting for free disk space' : 'Waiting for the service'}
        </strong>
        {reason === 'disk'
          ? ' to prepare the next photos. The upload goes on by itself.'
          : ': the upload goes on by itself when it can be reached again.'}
      </p>
    </div>
  );
}
