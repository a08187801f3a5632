// Durable storage of the refresh token: the keychain commands on the desktop
// host (shared by all windows), the page's local storage in a plain browser.
import { isDesktopHost } from '../desktop/bridge';
import {
  keychainDeleteRefreshToken,
  keychainGetRefreshToken,
  keychainSetRefreshToken,
} from '../desktop/commands';
import { STORAGE_KEYS } from '../desktop/storage-keys';

export interface RefreshTokenStore {
  get(): Promise<string | null>;
  set(token: string): Promise<void>;
  delete(): Promise<void>;
}

const keychainStore: RefreshTokenStore = {
  get: keychainGetRefreshToken,
  set: keychainSetRefreshToken,
  delete: keychainDeleteRefreshToken,
};

const localStorageStore: RefreshTokenStore = {
  get: () => Promise.resolve(localStorage.getItem(STORAGE_KEYS.devRefreshToken)),
  set: (token) => {
    localStorage.setItem(STORAGE_KEYS.devRefreshToken, token);
    return Promise.resolve();
  },
  delete: () => {
    localStorage.removeItem(STORAGE_KEYS.devRefreshToken);
    return Promise.resolve();
  },
};

/** Chosen per call, because the host is only known once the shell has injected its bridge. */
export function refreshTokenStore(): RefreshTokenStore {
  return isDesktopHost() ? keychainStore : localStorageStore;
}
