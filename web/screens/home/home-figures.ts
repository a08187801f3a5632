// The figures of the home screen: compact counts, the library totals the
// loaded albums add up to, and the greeting's first name.

const THOUSAND = 1_000;
const MILLION = 1_000_000;

function millions(n: number): string {
  return `${(n / MILLION).toFixed(1)}M`;
}

/** 1,500,000 → "1.5M"; 9,876 → "9.9K"; 12,345 → "12K"; below 1,000 the number itself. */
export function compactCount(n: number): string {
  if (n >= MILLION) return millions(n);
  if (n >= THOUSAND) {
    const k = n / THOUSAND;
    // A rounding that reaches the next form is written in that form (9,960 → "10K").
    if (k < 10) {
      const oneDecimal = k.toFixed(1);
      return oneDecimal === '10.0' ? '10K' : `${oneDecimal}K`;
    }
    const whole = Math.round(k);
    return whole >= THOUSAND ? millions(n) : `${String(whole)}K`;
  }
  return String(n);
}

export interface AlbumCounts {
  photoCount?: number;
}

export interface LibraryTotals {
  photos: number;
  albums: number;
}

export function libraryTotals(albums: readonly AlbumCounts[]): LibraryTotals {
  let photos = 0;
  for (const album of albums) {
    photos += typeof album.photoCount === 'number' ? album.photoCount : 0;
  }
  return { photos, albums: albums.length };
}

/** The first word of a name, or "there" before one is known. */
export function greetingName(name: string | null | undefined): string {
  const first = (name ?? '').trim().split(/\s+/)[0] ?? '';
  return first === '' ? 'there' : first;
}

export function plural(n: number, one: string, many: string): string {
  return n === 1 ? one : many;
}
