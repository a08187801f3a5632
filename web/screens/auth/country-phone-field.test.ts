// Numbers against the country table: composing, parsing (longest dial code,
// earlier row on a tie), local parts, the picker's search and masking.
import { describe, expect, it } from 'vitest';
import { maskPhone } from './auth-contact';
import {
  COUNTRIES,
  composePhone,
  DEFAULT_COUNTRY,
  findCountry,
  localPartOf,
  parsePhone,
  searchCountries,
} from './country-phone-field';

function country(code: string) {
  const found = findCountry(code);
  if (found === undefined) throw new Error(`no ${code}`);
  return found;
}

describe('country table', () => {
  it('holds 76 rows sorted by name, India by default, flags from the code', () => {
    expect(COUNTRIES).toHaveLength(76);
    const names = COUNTRIES.map((c) => c.name);
    expect([...names].sort((a, b) => a.localeCompare(b))).toEqual(names);
    expect(DEFAULT_COUNTRY).toMatchObject({ code: 'IN', dial: '+91', flag: '🇮🇳' });
    expect(findCountry('gb')?.name).toBe('United Kingdom');
    expect(findCountry('XX')).toBeUndefined();
  });
});

describe('compose and parse', () => {
  it('composes the dial code and the local digits without formatting', () => {
    expect(composePhone(DEFAULT_COUNTRY, '98765-43210')).toBe('+919876543210');
    expect(composePhone(country('GB'), ' (020) 7946.0958 ')).toBe('+4402079460958');
  });

  it.each([
    ['+1 416 555 0100', 'CA', '4165550100'],
    ['+919876543210', 'IN', '9876543210'],
    // +971 beats +9 prefixes of other rows: the longest dial code wins.
    ['+971 50 123 4567', 'AE', '501234567'],
    ['+7 912 345 6789', 'RU', '9123456789'],
  ])('%s parses as %s', (value, code, local) => {
    expect(parsePhone(value)).toEqual({ country: country(code), local });
  });

  it('needs a leading plus and a known dial code', () => {
    expect(parsePhone('919876543210')).toBeNull();
    expect(parsePhone('+999 123')).toBeNull();
    expect(localPartOf('+44 7946 095812')).toBe('7946095812');
    expect(localPartOf('+999 (123) 45')).toBe('99912345');
    expect(localPartOf('98765 43210')).toBe('9876543210');
  });
});

describe('country search', () => {
  it('matches names, exact codes and dial-code prefixes', () => {
    const codes = (query: string) => searchCountries(query).map((c) => c.code);
    expect(codes('land')).toEqual(
      expect.arrayContaining(['FI', 'IE', 'NL', 'NZ', 'PL', 'CH', 'TH']),
    );
    expect(codes('de')).toEqual(['BD', 'DK', 'DE', 'SE']);
    expect(codes('+97')).toEqual(['BH', 'IL', 'NP', 'QA', 'AE']);
    expect(codes('zzz')).toEqual([]);
    expect(codes('  ')).toHaveLength(76);
  });
});

describe('masked number', () => {
  it.each([
    ['+919876543210', '+91', '+91 98******10'],
    ['+4479460958', '+44', '+44 79****58'],
    ['+911234', '+91', '+91 1234'],
    ['+9112345', '+91', '+91 12*45'],
  ])('%s → %s', (phone, dial, expected) => {
    expect(maskPhone(phone, dial)).toBe(expected);
  });
});
