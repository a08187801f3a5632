// Every country of the table has its flag image; an unknown code shows itself.
import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { COUNTRIES } from './countries';
import { CountryFlag, flagUrl } from './country-flag';

describe('country flags', () => {
  it('has an image for every row of the country table', () => {
    const missing = COUNTRIES.filter((country) => flagUrl(country.code) === null);
    expect(missing.map((country) => country.code)).toEqual([]);
    expect(flagUrl('in')).toBe(flagUrl('IN'));
  });

  it('falls back to the code where there is no image', () => {
    const { container } = render(<CountryFlag code="XX" />);
    expect(screen.getByText('XX')).toBeInTheDocument();
    expect(container.querySelector('img')).toBeNull();
  });
});
