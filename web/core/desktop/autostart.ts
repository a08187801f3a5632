// Starting the program at sign-in (the desktop's autostart entry), and the one-time offer of it
// after the first folder is kept in sync.
import { invoke } from './bridge';
import { STORAGE_KEYS } from './storage-keys';

export function autostartEnabled(): Promise<boolean> {
  return invoke<boolean>('plugin:autostart|is_enabled', {});
}

export function setAutostart(on: boolean): Promise<null> {
  return invoke<null>(on ? 'plugin:autostart|enable' : 'plugin:autostart|disable', {});
}

/** True the first time only, and only while the program does not start at sign-in yet. */
export async function shouldOfferAutostart(): Promise<boolean> {
  if (localStorage.getItem(STORAGE_KEYS.autostartOffered) !== null) return false;
  localStorage.setItem(STORAGE_KEYS.autostartOffered, '1');
  try {
    return !(await autostartEnabled());
  } catch {
    return false;
  }
}
