// The banners under the upload steps: the queue's notice and the files the
// engine will not upload.
import { useState } from 'react';
import type { SkippedFile } from '../core/desktop/commands';
import { skippedBannerParts } from './upload-texts';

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
