// Configuration of the web UI. The values come from Vite env variables named
// after the native build options (cmake/Options.cmake); in the desktop host the
// shell's own word on where the service is wins, so both halves always agree.
import { hostService, isDesktopHost } from './desktop/bridge';

export const PRODUCT_NAME = 'Lumeno';

function configured(value: string | undefined, fallback: string): string {
  return value !== undefined && value !== '' ? value : fallback;
}

/** The service's REST API as the desktop host reaches it (ends in "/v1"). */
export function desktopApiBaseUrl(): string {
  return (
    hostService()?.apiBaseUrl ??
    configured(import.meta.env.VITE_LUMENO_API_BASE_URL, 'http://127.0.0.1:3000/v1')
  );
}

/** A plain browser is served by the local service, which answers the API on the same origin. */
export const BROWSER_API_BASE_URL = '/dev-api/v1';

/**
 * The service's web site: external paths (legal pages, contact) open there. A plain browser was
 * served the page by that site, so without a build setting it is the page's own origin; a guest
 * opening a link on another machine must not be sent to a loopback address.
 */
export const WEB_ORIGIN =
  hostService()?.webOrigin ??
  configured(
    import.meta.env.VITE_LUMENO_WEB_ORIGIN,
    isDesktopHost() ? 'http://127.0.0.1:3000' : window.location.origin,
  );

/** The maker's web site behind the brand on the guest pages; the service's site unless set. */
export const MAKER_SITE = configured(import.meta.env.VITE_LUMENO_MAKER_SITE, WEB_ORIGIN);

export function apiBaseUrl(): string {
  return isDesktopHost() ? desktopApiBaseUrl() : BROWSER_API_BASE_URL;
}

/** Makes an in-app style path absolute on the service's web site. */
export function webUrl(path: string): string {
  return new URL(path, WEB_ORIGIN).toString();
}
