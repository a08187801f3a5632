// The album PINs accepted in this webview session, kept in session storage
// under "lumeno:album-pin:{albumId}". A storage that refuses is treated as
// empty: the lock screen then simply asks again.

const key = (albumId: string) => `lumeno:album-pin:${albumId}`;

export function readStoredPin(albumId: string): string | null {
  try {
    const pin = window.sessionStorage.getItem(key(albumId));
    return pin === null || pin === '' ? null : pin;
  } catch {
    return null;
  }
}

export function storePin(albumId: string, pin: string): void {
  try {
    window.sessionStorage.setItem(key(albumId), pin);
  } catch {
    // Kept for this screen only.
  }
}

export function forgetPin(albumId: string): void {
  try {
    window.sessionStorage.removeItem(key(albumId));
  } catch {
    // Nothing stored then.
  }
}
