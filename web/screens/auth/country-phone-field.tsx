// The mobile-number field: a searchable country picker beside the local
// number box. Also the entry point for the country table and the number
// helpers, which the account screens share.
import { useCallback, useId, useRef, useState } from 'react';
import { useCloseOnOutsidePress } from '../../core';
import type { Country } from './countries';
import { CountryFlag } from './country-flag';
import { searchCountries } from './phone-number';
import './country-phone-field.css';

export { COUNTRIES, DEFAULT_COUNTRY, DEFAULT_COUNTRY_CODE, findCountry } from './countries';
export type { Country } from './countries';
export {
  composePhone,
  localPartOf,
  parsePhone,
  searchCountries,
  stripFormatting,
} from './phone-number';
export type { ParsedPhone } from './phone-number';

export interface CountryPhoneFieldProps {
  id: string;
  country: Country;
  onCountryChange: (country: Country) => void;
  value: string;
  onValueChange: (value: string) => void;
  disabled?: boolean;
  invalid?: boolean;
  autoFocus?: boolean;
  describedBy?: string;
}

function CountryPicker({
  country,
  onChange,
  disabled,
}: {
  country: Country;
  onChange: (country: Country) => void;
  disabled: boolean;
}) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const box = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const listId = useId();
  const closeQuietly = useCallback(() => {
    setOpen(false);
  }, []);

  useCloseOnOutsidePress(box, open, closeQuietly);

  const matches = searchCountries(query);
  const close = () => {
    setOpen(false);
    setQuery('');
  };

  return (
    <div
      className="country-picker"
      ref={box}
      onKeyDown={(event) => {
        if (event.key === 'Escape' && open) {
          event.stopPropagation();
          close();
          trigger.current?.focus();
        }
      }}
    >
      <button
        ref={trigger}
        type="button"
        className="country-picker__trigger"
        aria-label={`Country code: ${country.name} ${country.dial}`}
        aria-haspopup="listbox"
        aria-expanded={open}
        disabled={disabled}
        onClick={() => {
          if (open) close();
          else setOpen(true);
        }}
      >
        <CountryFlag code={country.code} />
        <span>{country.dial}</span>
        <span className="country-picker__caret" aria-hidden="true">
          ▾
        </span>
      </button>
      {open ? (
        <div className="country-picker__popover">
          <input
            className="input country-picker__search"
            type="search"
            placeholder="Search country"
            aria-label="Search country"
            aria-controls={listId}
            value={query}
            // The list opened on purpose; the search is where the user types next.
            autoFocus
            onChange={(event) => {
              setQuery(event.target.value);
            }}
          />
          {matches.length === 0 ? (
            <p className="country-picker__empty">No country matches that search.</p>
          ) : (
            <ul className="country-picker__list" role="listbox" id={listId} aria-label="Countries">
              {matches.map((row) => (
                <li key={row.code} role="option" aria-selected={row.code === country.code}>
                  <button
                    type="button"
                    className="country-picker__option"
                    onClick={() => {
                      onChange(row);
                      close();
                    }}
                  >
                    <CountryFlag code={row.code} lazy />
                    <span className="country-picker__name">{row.name}</span>
                    <span className="country-picker__dial">{row.dial}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
      ) : null}
    </div>
  );
}

export function CountryPhoneField({
  id,
  country,
  onCountryChange,
  value,
  onValueChange,
  disabled = false,
  invalid = false,
  autoFocus = false,
  describedBy,
}: CountryPhoneFieldProps) {
  return (
    <div className={invalid ? 'phone-field phone-field--invalid' : 'phone-field'}>
      <CountryPicker country={country} onChange={onCountryChange} disabled={disabled} />
      <input
        id={id}
        className="phone-field__number"
        type="tel"
        inputMode="tel"
        autoComplete="tel-national"
        placeholder="98765 43210"
        value={value}
        disabled={disabled}
        aria-invalid={invalid}
        aria-describedby={describedBy}
        autoFocus={autoFocus}
        onChange={(event) => {
          onValueChange(event.target.value);
        }}
      />
    </div>
  );
}
