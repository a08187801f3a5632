// An album's PIN as requests carry it: the "x-album-pin" header when one is held.
import type { RequestOptions } from '../../core';

export function pinHeaders(pin: string | null | undefined): RequestOptions | undefined {
  return pin === null || pin === undefined || pin === ''
    ? undefined
    : { headers: { 'x-album-pin': pin } };
}
