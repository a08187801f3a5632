// What a guest's requests carry besides cookies: the unlock grant a link
// password earned (pages whose requests keep no cookies, such as the desktop
// window's, send it back as a header) and an album's PIN.
import { albumPinHeaders, type RequestOptions } from '../../core';

export function accessHeaders(grant: string | null, pin?: string | null): Record<string, string> {
  const headers: Record<string, string> = {};
  if (grant !== null && grant !== '') headers['x-unlock-grant'] = grant;
  // The album PIN's header is built where every album request's is.
  return { ...headers, ...albumPinHeaders(pin)?.headers };
}

export function accessOptions(grant: string | null): RequestOptions | undefined {
  const headers = accessHeaders(grant);
  return Object.keys(headers).length === 0 ? undefined : { headers };
}

/** The grant of an unlock answer, when the service hands one out. */
export function grantOf(answer: unknown): string | null {
  if (typeof answer !== 'object' || answer === null || !('grant' in answer)) return null;
  return typeof answer.grant === 'string' && answer.grant !== '' ? answer.grant : null;
}

/** A path segment as the guest's link holds it, safe to put in a request path. */
export function segment(value: string): string {
  return encodeURIComponent(value);
}
