// "Prefer RAW": of a RAW photo and its JPEG twin, which one the scan and the
// inspection offer. Kept on the device like the upload size; the JPEG unless set.
import { STORAGE_KEYS } from './storage-keys';

export function readPreferRaw(): boolean {
  try {
    return window.localStorage.getItem(STORAGE_KEYS.preferRaw) === 'true';
  } catch {
    return false;
  }
}

export function storePreferRaw(preferRaw: boolean): void {
  try {
    if (preferRaw) {
      window.localStorage.setItem(STORAGE_KEYS.preferRaw, 'true');
    } else {
      window.localStorage.removeItem(STORAGE_KEYS.preferRaw);
    }
  } catch {
    // The choice is just not kept; the next scan offers the JPEG.
  }
}
