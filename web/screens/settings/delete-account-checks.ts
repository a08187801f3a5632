// The checks before an account is deleted, and what the deletion sends.

export interface DeleteAccountInput {
  understood: boolean;
  /** False only for an account known to sign in by code alone. */
  hasPassword: boolean;
  password: string;
}

export function checkDeleteAccount(input: DeleteAccountInput): string | null {
  if (!input.understood) return 'Confirm that you understand this is permanent.';
  if (input.hasPassword && input.password === '') return 'Enter your password to confirm.';
  return null;
}

export function deleteAccountBody(input: DeleteAccountInput): { currentPassword: string } {
  return { currentPassword: input.hasPassword ? input.password : '' };
}
