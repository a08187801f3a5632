// One square of a photo grid: the lazily loaded thumbnail, "…" while its URL
// is unknown, a "no image" mark once it cannot be shown, and a favourite
// heart; while the grid is selecting, a press marks it instead of opening it.
// Memoised: a grid of thousands re-renders only the tiles that changed.
import { memo } from 'react';
import { PhotoMarks } from './photo-icons';

export interface PhotoTileProps {
  id: string;
  name: string;
  index: number;
  isFavorite: boolean;
  /** Undefined while unknown; null when there is no image to show. */
  url: string | null | undefined;
  broken: boolean;
  /** Undefined unless the grid is selecting. */
  selected?: boolean;
  onOpen: (index: number) => void;
  onBroken: (id: string) => void;
}

export const PhotoTile = memo(function PhotoTile({
  id,
  name,
  index,
  isFavorite,
  url,
  broken,
  selected,
  onOpen,
  onBroken,
}: PhotoTileProps) {
  return (
    <button
      type="button"
      className="photo-tile"
      aria-label={name === '' ? 'Photo' : name}
      aria-pressed={selected}
      onClick={() => {
        onOpen(index);
      }}
    >
      {url === undefined ? (
        <span className="photo-tile__pending" aria-hidden="true">
          …
        </span>
      ) : url === null || broken ? (
        <span className="photo-tile__missing" title="no image">
          <PhotoMarks.noImage />
          <span className="visually-hidden">no image</span>
        </span>
      ) : (
        <img
          className="photo-tile__image"
          src={url}
          alt=""
          loading="lazy"
          decoding="async"
          onError={() => {
            onBroken(id);
          }}
        />
      )}
      {selected === true ? (
        <span className="photo-tile__check" aria-hidden="true">
          <PhotoMarks.check size={14} />
        </span>
      ) : null}
      {isFavorite ? (
        <span className="photo-tile__favorite" aria-label="Favorite" role="img">
          <PhotoMarks.heart size={14} />
        </span>
      ) : null}
    </button>
  );
});
