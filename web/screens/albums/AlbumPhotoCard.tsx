// One photo on the album screen: its thumbnail, caption and cover badge, the
// owner's selection box, and the hover actions "Download" and "Remove from
// album". Memoised, so a long album re-renders only the cards that changed.
import { memo } from 'react';
import { Icons } from '../../core';
import type { FileRecord } from '../library/file-record';
import { PhotoMarks } from '../library/photo-icons';

export interface AlbumPhotoCardProps {
  file: FileRecord;
  index: number;
  /** Undefined while unknown; null when the service has no thumbnail. */
  url: string | null | undefined;
  isCover: boolean;
  selectable: boolean;
  selected: boolean;
  canDownload: boolean;
  canRemove: boolean;
  onOpen: (index: number) => void;
  onToggle: (id: string) => void;
  onDownload: (file: FileRecord) => void;
  onRemove: (file: FileRecord) => void;
}

export const AlbumPhotoCard = memo(function AlbumPhotoCard({
  file,
  index,
  url,
  isCover,
  selectable,
  selected,
  canDownload,
  canRemove,
  onOpen,
  onToggle,
  onDownload,
  onRemove,
}: AlbumPhotoCardProps) {
  const label = file.name === '' ? 'Photo' : file.name;
  return (
    <div className="album-photo">
      <button
        type="button"
        className="album-photo__open"
        aria-label={label}
        onClick={() => {
          onOpen(index);
        }}
      >
        {url === undefined ? (
          <span aria-hidden="true">…</span>
        ) : url === null ? (
          <span className="album-field__note">no thumb</span>
        ) : (
          <img src={url} alt="" loading="lazy" decoding="async" />
        )}
      </button>
      <span className="album-photo__caption" title={file.name}>
        {file.name}
      </span>
      {selectable ? (
        <input
          type="checkbox"
          className="album-photo__select"
          aria-label={`Select ${label}`}
          checked={selected}
          onChange={() => {
            onToggle(file.id);
          }}
        />
      ) : null}
      {isCover ? <span className="album-badge album-photo__cover">Cover</span> : null}
      {canDownload || canRemove ? (
        <div className="album-photo__actions">
          {canDownload ? (
            <button
              type="button"
              className="icon-button"
              aria-label="Download"
              title="Download"
              onClick={() => {
                onDownload(file);
              }}
            >
              <Icons.download size={16} />
            </button>
          ) : null}
          {canRemove ? (
            <button
              type="button"
              className="icon-button"
              aria-label={`Remove ${label} from this album`}
              title="Remove from album"
              onClick={() => {
                onRemove(file);
              }}
            >
              <PhotoMarks.folder size={16} />
            </button>
          ) : null}
        </div>
      ) : null}
    </div>
  );
});
