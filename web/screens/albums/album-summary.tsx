// How an album introduces itself on a card, wherever the card is: its visibility with
// its mark, and "{n} photos · {age}".
import { photoCountText } from '../../core';
import { PhotoMarks } from '../library/photo-icons';
import type { AlbumRecord } from './album-record';

export function VisibilityLabel({ visibility }: { visibility: AlbumRecord['visibility'] }) {
  return visibility === 'public' ? (
    <>
      <PhotoMarks.globe size={14} />
      Public
    </>
  ) : (
    <>
      <PhotoMarks.lock size={14} />
      Private
    </>
  );
}

/** `age` is the album's relative creation time, as the caller words it ('' when unknown). */
export function albumMetaText(album: Pick<AlbumRecord, 'photoCount'>, age: string): string {
  const count = photoCountText(album.photoCount ?? 0);
  return age === '' ? count : `${count} · ${age}`;
}
