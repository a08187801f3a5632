// One photo on the album screen: its thumbnail (the "no image" mark when it
// cannot be drawn), caption and cover badge, the owner's selection box, and
// the photo's menu ("Download", "Set as cover", "Remove from album").
// Memoised, so a long album re-renders only the cards that changed.
import { memo, useState } from 'react';
import type { FileRecord } from '../library/file-record';
import { PhotoMarks } from '../library/photo-icons';
import { MenuButton, type MenuEntry } from './MenuButton';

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
  canSetCover: boolean;
  onOpen: (index: number) => void;
  onToggle: (id: string) => void;
  onDownload: (file: FileRecord) => void;
  onRemove: (file: FileRecord) => void;
  onSetCover: (file: FileRecord) => void;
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
  canSetCover,
  onOpen,
  onToggle,
  onDownload,
  onRemove,
  onSetCover,
}: AlbumPhotoCardProps) {
  const label = file.name === '' ? 'Photo' : file.name;
  const [brokenUrl, setBrokenUrl] = useState<string | null>(null);
  const menu: MenuEntry[] = [];
  if (canDownload) {
    menu.push({
      label: 'Download',
      onSelect: () => {
        onDownload(file);
      },
    });
  }
  if (canSetCover && !isCover) {
    menu.push({
      label: 'Set as cover',
      onSelect: () => {
        onSetCover(file);
      },
    });
  }
  if (canRemove) {
    menu.push({
      label: 'Remove from album',
      danger: true,
      onSelect: () => {
        onRemove(file);
      },
    });
  }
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
        ) : url === brokenUrl ? (
          <span className="photo-tile__missing" title="no image">
            <PhotoMarks.noImage />
            <span className="visually-hidden">no image</span>
          </span>
        ) : (
          <img
            src={url}
            alt=""
            loading="lazy"
            decoding="async"
            onError={() => {
              setBrokenUrl(url);
            }}
          />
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
      {menu.length > 0 ? (
        <div className="album-photo__actions">
          <MenuButton
            label={`Actions for ${label}`}
            className="icon-button"
            entries={menu}
            align="right"
          >
            <PhotoMarks.more />
          </MenuButton>
        </div>
      ) : null}
    </div>
  );
});
