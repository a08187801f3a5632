// The file name a photo is declared to the service with. Linux allows names the service refuses
// (a newline or tab, a backslash, more than 255 bytes); the photo still goes up, under the name
// cleaned: such characters become spaces, and a long name is cut before its extension.
const MAX_NAME_BYTES = 255;
// eslint-disable-next-line no-control-regex -- control characters are what is cleaned away
const REFUSED = /[\u0000-\u001f\u007f\\/]+/g;

const encoder = new TextEncoder();

function bytesOf(text: string): number {
  return encoder.encode(text).length;
}

/** `text` cut to at most `max` UTF-8 bytes, between characters. */
function cutToBytes(text: string, max: number): string {
  let out = '';
  let used = 0;
  for (const ch of text) {
    const size = bytesOf(ch);
    if (used + size > max) break;
    out += ch;
    used += size;
  }
  return out;
}

export function declaredFileName(name: string): string {
  const clean = name.replace(REFUSED, ' ').replace(/\s+/g, ' ').trim();
  const dot = clean.lastIndexOf('.');
  const extension = dot >= 0 && clean.length - dot <= 10 ? clean.slice(dot) : '';
  const stem = (extension === '' ? clean : clean.slice(0, dot)).trim();
  const kept = cutToBytes(stem, MAX_NAME_BYTES - bytesOf(extension)).trim();
  return `${kept === '' ? 'photo' : kept}${extension}`;
}

/**
 * A name that is not UTF-8 text reaches the page with U+FFFD in place of its odd bytes, and that
 * spelling names no file: the photo cannot be read under it. Said as it is, instead of "No such
 * file or directory".
 */
export const NAME_NOT_TEXT =
  'Its name is not valid UTF-8 text, so Lumeno cannot open it: rename the file (or its folder) to upload it.';

export function hasUnreadableName(absPath: string): boolean {
  return absPath.includes('\ufffd');
}
