// How an event link reads in the links list, and the absolute address that is
// shown, copied and put in QR codes.
import { WEB_ORIGIN } from '../../core';
import { isDesktopHost } from '../../core/desktop/bridge';
import type { EventLink } from './event-record';
import { plural } from './event-format';

/**
 * Guests open links on the service's web site. In a plain browser this page is
 * served by that site, so its own origin is right; the desktop window's origin
 * is the program's private scheme, which no guest can open.
 */
export function linkOrigin(): string {
  return isDesktopHost() ? WEB_ORIGIN : window.location.origin;
}

/** The address of a link's path, always ASCII (non-ASCII is percent-encoded or punycode). */
export function absoluteLinkAddress(path: string, origin: string = linkOrigin()): string {
  return new URL(path, origin).href;
}

export function linkDetailsText(link: EventLink): string {
  const scope =
    link.scope === 'all'
      ? 'All albums'
      : `Selected: ${link.selectedAlbums.length === 0 ? 'none' : link.selectedAlbums.map((a) => a.name).join(', ')}`;
  const permission = link.permission === 'view_download' ? 'view and download' : 'view only';
  const password = link.passwordSet ? 'password' : 'no password';
  const revoked = link.revokedAt === null ? '' : ' · revoked';
  return `${scope} · ${permission} · ${password} · ${plural(link.accessCount, 'open', 'opens')}${revoked}`;
}
