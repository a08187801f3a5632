// The field rules: each stops at its first failing check and says why.
import { describe, expect, it } from 'vitest';
import {
  validateEmail,
  validateMobile,
  validateName,
  validatePassword,
  validateProfile,
} from './auth-validation';

describe('email rule', () => {
  it.each([
    ['  ada@example.com  ', null],
    ["o'brien+photos@studio.co.uk", null],
    ['', 'Email is required'],
    ['   ', 'Email is required'],
    [`${'a'.repeat(310)}@example.com`, 'Email is too long'],
    // Passes a browser's own check, not this one: the domain has no dot.
    ['ada@localhost', 'Enter a valid email address'],
    ['.ada@example.com', 'Enter a valid email address'],
    ['ada..b@example.com', 'Enter a valid email address'],
    ['ada.@example.com', 'Enter a valid email address'],
    ['ada@example.c', 'Enter a valid email address'],
    ['ada@-example.com', 'Enter a valid email address'],
  ])('%j → %j', (value, expected) => {
    expect(validateEmail(value)).toBe(expected);
  });
});

describe('mobile rule', () => {
  it.each([
    ['+91 98765-43210', null],
    ['(020) 7946.0958', null],
    ['+9198765', null],
    ['', 'Mobile number is required'],
    ['9'.repeat(41), 'Mobile number is too long'],
    ['+91', 'Enter a valid mobile number with your country code (e.g. +91 98765 43210)'],
    [
      '+91 98765 4321x',
      'Enter a valid mobile number with your country code (e.g. +91 98765 43210)',
    ],
    [
      '+' + '1'.repeat(21),
      'Enter a valid mobile number with your country code (e.g. +91 98765 43210)',
    ],
  ])('%j → %j', (value, expected) => {
    expect(validateMobile(value)).toBe(expected);
  });
});

describe('name and password rules', () => {
  it('trims names but takes passwords as typed', () => {
    expect(validateName('  ')).toBe('Name is required');
    expect(validateName('x'.repeat(121))).toBe('Name is too long');
    expect(validateName(' Ada ')).toBeNull();
    expect(validatePassword('   7 ch')).toBe('Password must be at least 8 characters');
    expect(validatePassword('        ')).toBeNull();
    expect(validatePassword('p'.repeat(129))).toBe('Password is too long');
  });

  it('reports the profile set as the first message per field', () => {
    expect(validateProfile({ name: '', email: 'nope', mobile: '+44 20 7946 0958' })).toEqual({
      name: 'Name is required',
      email: 'Enter a valid email address',
    });
    expect(
      validateProfile({ name: 'Ada', email: 'ada@example.com', mobile: '+447946095812' }),
    ).toEqual({});
  });
});
