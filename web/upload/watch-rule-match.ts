// Whether a folder is already kept in sync with an album: the upload screen's
// offer and the settings dialog both ask before binding it again.
import type { WatchRule } from '../core/desktop/sync-commands';

// The picker and the stored rule may differ by a trailing slash.
function sameFolder(a: string, b: string): boolean {
  const bare = (path: string) => (path.length > 1 ? path.replace(/\/+$/, '') : path);
  return bare(a) === bare(b);
}

export function ruleFor(
  rules: readonly WatchRule[],
  folder: string,
  albumId: string,
): WatchRule | undefined {
  return rules.find((rule) => rule.albumId === albumId && sameFolder(rule.folder, folder));
}
