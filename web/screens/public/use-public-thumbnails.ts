// Thumbnails of what a guest sees, asked for in batches of at most 200
// distinct ids, one batch after the other. An id is absent from the map while
// it waits (a grey placeholder), null after a failed batch or without a
// thumbnail (the generic picture); failures are not reported.
import { useEffect, useEffectEvent, useRef, useState } from 'react';
import type { ThumbnailRequest } from './public-thumbnails';

export const THUMBNAIL_BATCH = 200;

/** An address; null for the generic picture; absent while waiting. */
export type ThumbnailMap = ReadonlyMap<string, string | null>;

/**
 * `request` null asks for nothing (a password gate is still closed). `size` "preview" maps to the
 * large previews of the same answers, for what is shown wide (the event's cover).
 */
export function usePublicThumbnails(
  request: ThumbnailRequest | null,
  ids: readonly (string | null | undefined)[],
  pin: string | null,
  size: 'thumbnail' | 'preview' = 'thumbnail',
): ThumbnailMap {
  const [urls, setUrls] = useState<ThumbnailMap>(new Map());
  // Ids asked for and not answered yet, so a re-render does not ask twice.
  const asked = useRef(new Set<string>());
  const wanted = [
    ...new Set(ids.filter((id): id is string => typeof id === 'string' && id !== '')),
  ];
  const key = wanted.join('\n');

  const missing = useEffectEvent(() =>
    wanted.filter((id) => !urls.has(id) && !asked.current.has(id)),
  );

  useEffect(() => {
    if (request === null) return;
    const ids = missing();
    if (ids.length === 0) return;
    const round = { live: true };
    const pending = asked.current;
    for (const id of ids) pending.add(id);
    void (async () => {
      for (let start = 0; start < ids.length; start += THUMBNAIL_BATCH) {
        const batch = ids.slice(start, start + THUMBNAIL_BATCH);
        const answered = new Map<string, string | null>();
        try {
          for (const entry of await request(batch, pin)) {
            const url = size === 'preview' ? entry.previewUrl : entry.url;
            if (typeof url === 'string' && url !== '') answered.set(entry.id, url);
          }
        } catch {
          // The batch keeps the generic picture.
        }
        if (!round.live) return;
        for (const id of batch) pending.delete(id);
        setUrls((previous) => {
          const next = new Map(previous);
          for (const id of batch) next.set(id, answered.get(id) ?? null);
          return next;
        });
      }
    })();
    return () => {
      round.live = false;
      // Ids of an abandoned round are asked for again by the next one.
      for (const id of ids) pending.delete(id);
    };
  }, [request, key, pin, size]);

  return urls;
}
