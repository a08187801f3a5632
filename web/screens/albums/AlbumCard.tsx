// One album in the album list, as a grid card or a list row: the cover, the
// selection box, visibility, the favourite heart, the card menu, the name,
// the count and age, and the "Locked" and "Shared" badges. The whole card
// links to the album; the controls sit above that link.
import { memo, useState } from 'react';
import {
  albumPinHeaders,
  getServiceApi,
  Link,
  photoCountText,
  relativeTime,
  useResource,
} from '../../core';
import { PhotoMarks } from '../library/photo-icons';
import type { AlbumRecord } from './album-record';
import { MenuButton, type MenuEntry } from './MenuButton';
import { readStoredPin } from './stored-pin';
import { albumMetaText, VisibilityLabel } from './album-summary';

/** The album, its cover and the PIN this session holds for it, as one resource key. */
const coverKey = (albumId: string, fileId: string) =>
  JSON.stringify([albumId, fileId, readStoredPin(albumId) ?? '']);

async function loadCover(key: string): Promise<string | null> {
  const [, fileId, pin] = JSON.parse(key) as [string, string, string];
  if (fileId === '') return null;
  const answer = await getServiceApi().files.thumbnailUrl<{ url?: string | null }>(
    fileId,
    albumPinHeaders(pin),
  );
  return answer.url ?? null;
}

/** The cover's image URL: null while unknown, when there is none, and when it cannot be read
 * (the placeholder then stands in; a card has no room for an error). */
function useCoverUrl(albumId: string, fileId: string | null): string | null {
  const cover = useResource(coverKey(albumId, fileId ?? ''), loadCover);
  return cover.state.status === 'ready' ? cover.state.data : null;
}

export interface AlbumCardProps {
  album: AlbumRecord;
  layout: 'grid' | 'list';
  selected: boolean;
  onToggleSelect: (id: string) => void;
  onToggleFavorite: (album: AlbumRecord) => void;
  menu: readonly MenuEntry[];
}

export const AlbumCard = memo(function AlbumCard({
  album,
  layout,
  selected,
  onToggleSelect,
  onToggleFavorite,
  menu,
}: AlbumCardProps) {
  const coverUrl = useCoverUrl(album.id, album.coverFileId);
  // Remembered per URL: a new cover gets its own chance to load.
  const [brokenUrl, setBrokenUrl] = useState<string | null>(null);
  const count = album.photoCount ?? 0;
  const age = relativeTime(album.createdAt);
  return (
    <article
      className={`album-card album-card--${layout}${selected ? ' album-card--selected' : ''}`}
    >
      <Link
        href={`/photos/albums/${album.id}`}
        className="album-card__link"
        aria-label={`${album.name}, ${photoCountText(count)}`}
      >
        <span className="visually-hidden">{album.name}</span>
      </Link>
      <div className="album-card__cover">
        {coverUrl !== null && coverUrl !== brokenUrl ? (
          <img
            src={coverUrl}
            alt=""
            loading="lazy"
            onError={() => {
              setBrokenUrl(coverUrl);
            }}
          />
        ) : (
          <span className="album-card__placeholder" aria-hidden="true">
            <PhotoMarks.image size={36} />
          </span>
        )}
        <label className="album-card__select">
          <input
            type="checkbox"
            aria-label="Select album"
            checked={selected}
            onChange={() => {
              onToggleSelect(album.id);
            }}
          />
        </label>
        <span className="album-card__visibility">
          <VisibilityLabel visibility={album.visibility} />
        </span>
      </div>
      <div className="album-card__body">
        <div className="album-card__text">
          <h3 className="album-card__name">{album.name}</h3>
          <p className="album-card__meta">{albumMetaText(album, age)}</p>
          {album.pinRequired || album.isShared ? (
            <p className="album-card__badges">
              {album.pinRequired ? <span className="album-badge">Locked</span> : null}
              {album.isShared ? <span className="album-badge">Shared</span> : null}
            </p>
          ) : null}
        </div>
        <div className="album-card__controls">
          <button
            type="button"
            className={
              album.isFavorite
                ? 'icon-button album-heart album-heart--on'
                : 'icon-button album-heart'
            }
            aria-label={
              album.isFavorite
                ? `Remove ${album.name} from favorites`
                : `Add ${album.name} to favorites`
            }
            aria-pressed={album.isFavorite}
            onClick={() => {
              onToggleFavorite(album);
            }}
          >
            <PhotoMarks.heart size={18} />
          </button>
          <MenuButton label="Item actions" className="icon-button" entries={menu} align="right">
            <PhotoMarks.more />
          </MenuButton>
        </div>
      </div>
    </article>
  );
});
