// The profile form: what it starts from, when it differs from the saved
// profile, and the update it sends.
import {
  asAccountType,
  asProfession,
  type AccountType,
  type Profession,
} from '../auth/account-profile-fields';
import type { UserProfile } from '../../core';

export interface ProfileForm {
  name: string;
  accountType: AccountType | null;
  profession: Profession | null;
  /** Composed international number, "" for none. */
  phone: string;
}

export type SavedProfile = Pick<UserProfile, 'name' | 'accountType' | 'profession' | 'phone'>;

export function formFromProfile(profile: SavedProfile): ProfileForm {
  return {
    name: profile.name,
    accountType: asAccountType(profile.accountType),
    profession: asProfession(profile.profession),
    phone: profile.phone ?? '',
  };
}

export function hasSavedPhone(profile: Pick<UserProfile, 'phone'>): boolean {
  return profile.phone !== null && profile.phone !== '';
}

export function isProfileChanged(form: ProfileForm, profile: SavedProfile): boolean {
  const saved = formFromProfile(profile);
  return (
    form.name.trim() !== saved.name ||
    form.accountType !== saved.accountType ||
    form.profession !== saved.profession ||
    form.phone.trim() !== saved.phone
  );
}

export interface ProfileUpdate {
  name: string;
  accountType: AccountType;
  profession: Profession | null;
  phone?: string | null;
}

/** A number goes with the update only while the account has none; changing one takes a code. */
export function profileUpdateBody(form: ProfileForm, profile: SavedProfile): ProfileUpdate {
  const body: ProfileUpdate = {
    name: form.name.trim(),
    accountType: form.accountType ?? 'individual',
    profession: form.profession,
  };
  if (!hasSavedPhone(profile)) {
    const phone = form.phone.trim();
    body.phone = phone === '' ? null : phone;
  }
  return body;
}
