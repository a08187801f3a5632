// Composing, parsing and searching international mobile numbers against the
// country table: the number the service stores is the dial code followed by
// the local digits, without formatting.
import { COUNTRIES, type Country } from './countries';

const FORMATTING = /[\s\-().]/g;

export function stripFormatting(value: string): string {
  return value.replace(FORMATTING, '');
}

/** The composed number: dial code, then the local number without formatting. */
export function composePhone(country: Country, local: string): string {
  return country.dial + stripFormatting(local);
}

export interface ParsedPhone {
  country: Country;
  local: string;
}

/**
 * The country whose dial code is the longest prefix of the number (ties go to
 * the earlier row, so "+1" is Canada) and the rest; null without a leading "+".
 */
export function parsePhone(value: string): ParsedPhone | null {
  const number = stripFormatting(value);
  if (!number.startsWith('+')) return null;
  let best: Country | null = null;
  for (const country of COUNTRIES) {
    if (!number.startsWith(country.dial)) continue;
    if (best === null || country.dial.length > best.dial.length) best = country;
  }
  return best === null ? null : { country: best, local: number.slice(best.dial.length) };
}

/** The local part of a stored number, or the bare digits when it names no known country. */
export function localPartOf(value: string): string {
  const parsed = parsePhone(value);
  if (parsed !== null) return parsed.local;
  return stripFormatting(value).replace(/^\+/, '');
}

/** Rows whose name contains the query, whose code equals it, or whose dial code starts with it. */
export function searchCountries(query: string): readonly Country[] {
  const wanted = query.trim();
  if (wanted === '') return COUNTRIES;
  const lower = wanted.toLowerCase();
  const digits = wanted.replace(/^\+/, '');
  return COUNTRIES.filter(
    (country) =>
      country.name.toLowerCase().includes(lower) ||
      country.code === wanted.toUpperCase() ||
      (digits !== '' && country.dial.slice(1).startsWith(digits)),
  );
}
