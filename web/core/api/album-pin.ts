// The album PIN as every album request carries it: the "x-album-pin" header, added to a request's
// own options only when a PIN is held. Screens and upload drivers build it here and nowhere else.
import type { RequestOptions } from './client';

export function albumPinHeaders(
  pin: string | null | undefined,
  options?: RequestOptions,
): RequestOptions | undefined {
  if (pin === null || pin === undefined || pin === '') return options;
  return { ...options, headers: { ...options?.headers, 'x-album-pin': pin } };
}
