// The per-device colour theme choice: stored in local storage and applied as
// data-theme on the root element ("system" removes it).
import { STORAGE_KEYS } from '../desktop/storage-keys';

export type ThemeChoice = 'system' | 'light' | 'dark';

function isThemeChoice(value: unknown): value is ThemeChoice {
  return value === 'system' || value === 'light' || value === 'dark';
}

export function readTheme(): ThemeChoice {
  try {
    const stored = localStorage.getItem(STORAGE_KEYS.theme);
    return isThemeChoice(stored) ? stored : 'system';
  } catch {
    return 'system';
  }
}

export function storeTheme(choice: ThemeChoice): void {
  try {
    localStorage.setItem(STORAGE_KEYS.theme, choice);
  } catch {
    // Without storage the choice holds for this view only.
  }
}

export function applyTheme(choice: ThemeChoice): void {
  const root = document.documentElement;
  if (choice === 'system') root.removeAttribute('data-theme');
  else root.setAttribute('data-theme', choice);
}
