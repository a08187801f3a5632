// The field rules of the authentication and account screens (email, name,
// mobile number, password, and the profile set of the first three), and the
// code input they share. Each rule answers with its first failing message.
export { CodeInput } from './code-input';
export type { CodeInputProps } from './code-input';

/** A rule's verdict: null when the value passes, else the message to show. */
export type RuleResult = string | null;

export const EMAIL_PATTERN =
  /^(?!\.)(?!.*\.\.)([A-Z0-9_'+\-.]*)[A-Z0-9_+-]@([A-Z0-9][A-Z0-9-]*\.)+[A-Z]{2,}$/i;

const MOBILE_PATTERN = /^\+?\d{7,20}$/;
const PHONE_FORMATTING = /[\s\-().]/g;

export function validateEmail(value: string): RuleResult {
  const email = value.trim();
  if (email.length < 1) return 'Email is required';
  if (email.length > 320) return 'Email is too long';
  if (!EMAIL_PATTERN.test(email)) return 'Enter a valid email address';
  return null;
}

export function validateName(value: string): RuleResult {
  const name = value.trim();
  if (name.length < 1) return 'Name is required';
  if (name.length > 120) return 'Name is too long';
  return null;
}

export function validateMobile(value: string): RuleResult {
  const mobile = value.trim();
  if (mobile.length < 1) return 'Mobile number is required';
  if (mobile.length > 40) return 'Mobile number is too long';
  if (!MOBILE_PATTERN.test(mobile.replace(PHONE_FORMATTING, ''))) {
    return 'Enter a valid mobile number with your country code (e.g. +91 98765 43210)';
  }
  return null;
}

/** Passwords are taken as typed: spaces count. */
export function validatePassword(value: string): RuleResult {
  if (value.length < 8) return 'Password must be at least 8 characters';
  if (value.length > 128) return 'Password is too long';
  return null;
}

export interface ProfileInput {
  name: string;
  email: string;
  mobile: string;
}

export type ProfileField = keyof ProfileInput;

/** One issue of a rule set: the field it concerns and its message. */
export interface FieldIssue<F extends string = string> {
  field: F;
  message: string;
}

/** The first message per field; later issues for the same field are dropped. */
export function issuesToFieldMessages<F extends string>(
  issues: readonly FieldIssue<F>[],
): Partial<Record<F, string>> {
  const messages: Partial<Record<F, string>> = {};
  for (const issue of issues) {
    messages[issue.field] ??= issue.message;
  }
  return messages;
}

const PROFILE_RULES: readonly [ProfileField, (value: string) => RuleResult][] = [
  ['name', validateName],
  ['email', validateEmail],
  ['mobile', validateMobile],
];

/** The profile rule set: an empty map when name, email and number all pass. */
export function validateProfile(input: ProfileInput): Partial<Record<ProfileField, string>> {
  const issues: FieldIssue<ProfileField>[] = [];
  for (const [field, rule] of PROFILE_RULES) {
    const message = rule(input[field]);
    if (message !== null) issues.push({ field, message });
  }
  return issuesToFieldMessages(issues);
}
