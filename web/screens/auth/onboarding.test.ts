// Where the verification screens send a signed-in account.
import { describe, expect, it } from 'vitest';
import type { UserProfile } from '../../core';
import { completeProfileExit } from './CompleteProfilePage';
import { hasAnsweredUse } from './onboarding';

function profile(fields: Partial<UserProfile>): UserProfile {
  return {
    id: 'u1',
    name: 'Ada',
    email: 'ada@example.com',
    emailVerified: true,
    role: 'user',
    createdAt: '2025-01-01T00:00:00Z',
    accountType: null,
    profession: null,
    phone: null,
    phoneVerified: false,
    phoneVerifiedChannel: null,
    hasFace: false,
    ...fields,
  };
}

describe('has the account said what it uses Lumeno for', () => {
  it.each([
    [{ accountType: 'individual', profession: null }, false],
    [{ accountType: 'individual', profession: 'videographer' }, true],
    [{ accountType: 'photographer', profession: null }, true],
    // Never asked yet: counts as unanswered, like "individual" without a profession.
    [{ accountType: null, profession: null }, false],
  ])('%j → %s', (fields, expected) => {
    expect(hasAnsweredUse(profile(fields))).toBe(expected);
  });
});

describe('complete-profile exits', () => {
  it.each([
    [{ emailVerified: false, hasFace: true }, '/verify-email'],
    [{ hasFace: true, accountType: 'photographer' }, '/events'],
    [{ accountType: 'event_organizer' }, '/face-enroll?next=%2Fevents'],
    [{ accountType: 'individual', profession: null }, null],
  ])('%j → %s', (fields, expected) => {
    expect(completeProfileExit(profile(fields), '/events')).toBe(expected);
  });

  it('goes home with no next once a face is enrolled', () => {
    expect(completeProfileExit(profile({ hasFace: true }), null)).toBe('/photos');
  });
});
