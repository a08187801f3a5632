// The API client's transport: marks every request as coming from the desktop
// client, sends it natively on the desktop host, and captures the tokens of
// sign-in and refresh answers on the way back so screens never handle them.
import { isDesktopHost } from '../desktop/bridge';
import { nativeFetch } from '../desktop/native-fetch';
import { setAccessToken } from './access-token';
import { refreshTokenStore } from './refresh-token-store';

/** Answers from URLs containing any of these are inspected for a token pair. */
export const TOKEN_ISSUING_PATHS = [
  '/auth/login',
  '/auth/login/otp/verify',
  '/auth/verify-email',
  '/auth/verify-contact',
  '/auth/google',
  '/auth/google/access-token',
  '/auth/refresh',
] as const;

function nonEmptyString(value: unknown): value is string {
  return typeof value === 'string' && value !== '';
}

/** Takes the token pair out of a parsed answer of a token-issuing endpoint. */
export function captureTokens(url: string, body: unknown): void {
  if (!TOKEN_ISSUING_PATHS.some((path) => url.includes(path))) return;
  const data = (body as { data?: unknown } | null)?.data as
    { accessToken?: unknown; refreshToken?: unknown } | null | undefined;
  const accessToken = data?.accessToken;
  const refreshToken = data?.refreshToken;
  if (!nonEmptyString(accessToken) || !nonEmptyString(refreshToken)) return;
  setAccessToken(accessToken);
  // Not awaited: the answer must reach the screen now; a lost write only costs the next restore.
  refreshTokenStore()
    .set(refreshToken)
    .catch(() => undefined);
}

export async function desktopFetch(url: string, init: RequestInit = {}): Promise<Response> {
  const headers = new Headers(init.headers);
  headers.set('X-Client', 'desktop');
  const send = isDesktopHost() ? nativeFetch : fetch;
  const response = await send(url, { ...init, headers });
  if (response.ok) {
    try {
      captureTokens(url, await response.clone().json());
    } catch {
      // Not JSON: nothing to capture, and the caller still gets the answer untouched.
    }
  }
  return response;
}
