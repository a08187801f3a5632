// The new-password pair of the reset screens: the password with its strength
// meter, and the confirmation with a live match line.
import { Field, PasswordInput } from './auth-controls';
import { PasswordStrengthMeter } from './password-strength';

export interface NewPasswordFieldsProps {
  idPrefix: string;
  password: string;
  onPasswordChange: (value: string) => void;
  confirmation: string;
  onConfirmationChange: (value: string) => void;
  passwordError?: string | null;
  confirmationError?: string | null;
  disabled?: boolean;
}

export function NewPasswordFields({
  idPrefix,
  password,
  onPasswordChange,
  confirmation,
  onConfirmationChange,
  passwordError,
  confirmationError,
  disabled = false,
}: NewPasswordFieldsProps) {
  // A refused confirmation says it once: its error takes the live line's place.
  const matchLine =
    confirmation === '' ||
    (confirmationError !== null && confirmationError !== undefined) ? null : confirmation ===
      password ? (
      <p className="auth-field__match auth-field__match--ok">Passwords match</p>
    ) : (
      <p className="auth-field__match">Passwords do not match.</p>
    );
  return (
    <>
      <Field id={`${idPrefix}-new`} label="New password" error={passwordError}>
        <PasswordInput
          id={`${idPrefix}-new`}
          value={password}
          onChange={onPasswordChange}
          placeholder="At least 8 characters"
          autoComplete="new-password"
          disabled={disabled}
          invalid={passwordError !== null && passwordError !== undefined}
        />
        <PasswordStrengthMeter password={password} />
      </Field>
      <Field id={`${idPrefix}-confirm`} label="Confirm password" error={confirmationError}>
        <input
          id={`${idPrefix}-confirm`}
          className="input"
          type="password"
          autoComplete="new-password"
          placeholder="Re-enter your password"
          value={confirmation}
          disabled={disabled}
          aria-invalid={confirmationError !== null && confirmationError !== undefined}
          onChange={(event) => {
            onConfirmationChange(event.target.value);
          }}
        />
        {matchLine}
      </Field>
    </>
  );
}
