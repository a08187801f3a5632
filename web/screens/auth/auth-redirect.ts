// The `next` parameter: where to go after signing in. Only a path of this
// program is accepted, so a crafted link cannot send the user elsewhere.

// Tabs and line breaks are dropped by URL parsing, which would turn "/\t/host"
// into the protocol-relative "//host"; no real path of the program holds them.
function hasControlCharacter(text: string): boolean {
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    if (unit < 0x20 || unit === 0x7f) return true;
  }
  return false;
}

/** The trimmed path when it is a local one, else null. */
export function sanitizeNext(raw: string | null | undefined): string | null {
  if (raw === null || raw === undefined) return null;
  const next = raw.trim();
  if (!next.startsWith('/') || next.startsWith('//') || next.startsWith('/\\')) return null;
  if (hasControlCharacter(next)) return null;
  return next;
}

/** "?next=" and the encoded path, or nothing without one. */
export function nextQuery(next: string | null): string {
  return next === null ? '' : `?next=${encodeURIComponent(next)}`;
}

/** Where a finished sign-in goes. */
export function afterSignIn(next: string | null): string {
  return next ?? '/photos';
}
