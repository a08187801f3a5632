// The country table behind the phone-number field: code, English name and
// international dial code, sorted by name. Flags are derived from the code.

export interface Country {
  code: string;
  name: string;
  dial: string;
  flag: string;
}

const ROWS: readonly (readonly [string, string, string])[] = [
  ['AF', 'Afghanistan', '+93'],
  ['DZ', 'Algeria', '+213'],
  ['AR', 'Argentina', '+54'],
  ['AM', 'Armenia', '+374'],
  ['AU', 'Australia', '+61'],
  ['AT', 'Austria', '+43'],
  ['AZ', 'Azerbaijan', '+994'],
  ['BH', 'Bahrain', '+973'],
  ['BD', 'Bangladesh', '+880'],
  ['BY', 'Belarus', '+375'],
  ['BE', 'Belgium', '+32'],
  ['BR', 'Brazil', '+55'],
  ['BG', 'Bulgaria', '+359'],
  ['CA', 'Canada', '+1'],
  ['CL', 'Chile', '+56'],
  ['CN', 'China', '+86'],
  ['CO', 'Colombia', '+57'],
  ['HR', 'Croatia', '+385'],
  ['CZ', 'Czech Republic', '+420'],
  ['DK', 'Denmark', '+45'],
  ['EG', 'Egypt', '+20'],
  ['ET', 'Ethiopia', '+251'],
  ['FI', 'Finland', '+358'],
  ['FR', 'France', '+33'],
  ['DE', 'Germany', '+49'],
  ['GH', 'Ghana', '+233'],
  ['GR', 'Greece', '+30'],
  ['HK', 'Hong Kong', '+852'],
  ['HU', 'Hungary', '+36'],
  ['IN', 'India', '+91'],
  ['ID', 'Indonesia', '+62'],
  ['IQ', 'Iraq', '+964'],
  ['IE', 'Ireland', '+353'],
  ['IL', 'Israel', '+972'],
  ['IT', 'Italy', '+39'],
  ['JP', 'Japan', '+81'],
  ['JO', 'Jordan', '+962'],
  ['KE', 'Kenya', '+254'],
  ['KW', 'Kuwait', '+965'],
  ['LB', 'Lebanon', '+961'],
  ['MY', 'Malaysia', '+60'],
  ['MX', 'Mexico', '+52'],
  ['MA', 'Morocco', '+212'],
  ['NP', 'Nepal', '+977'],
  ['NL', 'Netherlands', '+31'],
  ['NZ', 'New Zealand', '+64'],
  ['NG', 'Nigeria', '+234'],
  ['NO', 'Norway', '+47'],
  ['OM', 'Oman', '+968'],
  ['PK', 'Pakistan', '+92'],
  ['PE', 'Peru', '+51'],
  ['PH', 'Philippines', '+63'],
  ['PL', 'Poland', '+48'],
  ['PT', 'Portugal', '+351'],
  ['QA', 'Qatar', '+974'],
  ['RO', 'Romania', '+40'],
  ['RU', 'Russia', '+7'],
  ['SA', 'Saudi Arabia', '+966'],
  ['SG', 'Singapore', '+65'],
  ['ZA', 'South Africa', '+27'],
  ['KR', 'South Korea', '+82'],
  ['ES', 'Spain', '+34'],
  ['LK', 'Sri Lanka', '+94'],
  ['SE', 'Sweden', '+46'],
  ['CH', 'Switzerland', '+41'],
  ['TW', 'Taiwan', '+886'],
  ['TZ', 'Tanzania', '+255'],
  ['TH', 'Thailand', '+66'],
  ['TR', 'Turkey', '+90'],
  ['UA', 'Ukraine', '+380'],
  ['AE', 'United Arab Emirates', '+971'],
  ['GB', 'United Kingdom', '+44'],
  ['US', 'United States', '+1'],
  ['VN', 'Vietnam', '+84'],
  ['ZM', 'Zambia', '+260'],
  ['ZW', 'Zimbabwe', '+263'],
];

/** The regional-indicator pair that renders as the flag of a two-letter code. */
function flagOf(code: string): string {
  const base = 0x1f1e6 - 'A'.charCodeAt(0);
  return String.fromCodePoint(
    ...Array.from({ length: code.length }, (_, i) => base + code.charCodeAt(i)),
  );
}

export const COUNTRIES: readonly Country[] = ROWS.map(([code, name, dial]) => ({
  code,
  name,
  dial,
  flag: flagOf(code),
}));

export const DEFAULT_COUNTRY_CODE = 'IN';

/** A country by its code, ignoring case. */
export function findCountry(code: string): Country | undefined {
  const wanted = code.toUpperCase();
  return COUNTRIES.find((country) => country.code === wanted);
}

function defaultCountry(): Country {
  const found = findCountry(DEFAULT_COUNTRY_CODE);
  if (found === undefined) {
    throw new Error(`Default country ${DEFAULT_COUNTRY_CODE} is missing from COUNTRIES`);
  }
  return found;
}

export const DEFAULT_COUNTRY: Country = defaultCountry();
