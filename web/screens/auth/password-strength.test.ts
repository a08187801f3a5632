// The strength table, on the cases that show each rule.
import { describe, expect, it } from 'vitest';
import { passwordStrength } from './password-strength';

describe('password strength', () => {
  it.each([
    // One letter repeated: 0, shown as Weak with the "common words" hint.
    ['a'.repeat(16), 0, 'Weak', 'Avoid common words. Add numbers or symbols.'],
    ['Sunset-2024', 3, 'Good', 'Add more length or symbols to make it stronger.'],
    ['Sh0rt!', 1, 'Weak', 'Use at least 8 characters.'],
    // A common word first caps the score, however long and mixed.
    ['Lumeno-Photos-2024!', 1, 'Weak', 'Avoid common words. Add numbers or symbols.'],
    ['PASSW0RDS-are-long-9', 1, 'Weak', 'Avoid common words. Add numbers or symbols.'],
    ['sunsetsunset', 2, 'Fair', 'Add a mix of uppercase, numbers, or symbols.'],
    ['Sunset-2024-bay', 4, 'Strong', null],
    ['Sunset-over-the-bay-2024', 5, 'Strong', null],
  ])('%s → %i, %s', (password, raw, label, hint) => {
    expect(passwordStrength(password)).toEqual({
      raw,
      score: Math.min(4, Math.max(1, raw)),
      label,
      hint,
    });
  });

  it('shows nothing for an empty password', () => {
    expect(passwordStrength('')).toBeNull();
  });
});
