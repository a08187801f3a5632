// Refreshing and restoring the session: one refresh run at a time per window,
// two attempts with short pauses, and dropping the tokens when the service
// refuses the refresh token.
import { apiBaseUrl } from '../config';
import { clearAccessToken, getAccessToken } from './access-token';
import { desktopFetch } from './desktop-fetch';
import { refreshTokenStore } from './refresh-token-store';

export const PAUSE_AFTER_TRANSPORT_FAILURE_MS = 400;
export const PAUSE_AFTER_REFUSED_STATUS_MS = 800;
const ATTEMPTS = 2;

function pause(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

async function runRefresh(): Promise<boolean> {
  const store = refreshTokenStore();
  // Read once per run, never cached: another window may have rotated it.
  const refreshToken = await store.get();
  if (refreshToken === null || refreshToken === '') return false;

  for (let attempt = 1; attempt <= ATTEMPTS; attempt++) {
    const last = attempt === ATTEMPTS;
    let response: Response;
    try {
      response = await desktopFetch(`${apiBaseUrl()}/auth/refresh`, {
        method: 'POST',
        headers: { Accept: 'application/json', 'Content-Type': 'application/json' },
        body: JSON.stringify({ refreshToken }),
      });
    } catch {
      if (last) return false;
      await pause(PAUSE_AFTER_TRANSPORT_FAILURE_MS);
      continue;
    }
    // The new pair was captured by desktopFetch on the way back.
    if (response.ok) return true;
    if (response.status === 401 || response.status === 403) {
      clearAccessToken();
      await store.delete().catch(() => undefined);
      return false;
    }
    if (last) return false;
    await pause(PAUSE_AFTER_REFUSED_STATUS_MS);
  }
  return false;
}

let running: Promise<boolean> | null = null;

/** True when a new access token is in place; concurrent callers share one run. */
export function refreshSession(): Promise<boolean> {
  running ??= runRefresh().finally(() => {
    running = null;
  });
  return running;
}

/** At start: true when a usable session exists or could be restored from the stored token. */
export async function restoreSession(): Promise<boolean> {
  if (getAccessToken() !== '') return true;
  try {
    const stored = await refreshTokenStore().get();
    if (stored === null || stored === '') return false;
    return await refreshSession();
  } catch {
    // An unreadable store at start means "signed out", not a broken page.
    return false;
  }
}
