// The checks a password change or first password passes before it is sent.

export interface PasswordChangeInput {
  /** False only for an account known to sign in by code alone. */
  hasPassword: boolean;
  currentPassword: string;
  newPassword: string;
  confirmPassword: string;
}

export const MIN_PASSWORD = 8;
/** The field takes no more; the service refuses longer ones too. */
export const MAX_PASSWORD = 128;

/** The first failing check's message, or null when the change may be sent. */
export function checkPasswordChange(input: PasswordChangeInput): string | null {
  if (input.newPassword.length < MIN_PASSWORD) return 'New password must be at least 8 characters.';
  if (input.confirmPassword !== input.newPassword) return 'New passwords do not match.';
  if (input.hasPassword && input.currentPassword === '') {
    return 'Enter your current password, or use a code instead.';
  }
  return null;
}

/** The request body: no current password for an account that has none. */
export function passwordChangeBody(input: PasswordChangeInput): {
  currentPassword?: string;
  newPassword: string;
} {
  return input.hasPassword
    ? { currentPassword: input.currentPassword, newPassword: input.newPassword }
    : { newPassword: input.newPassword };
}
