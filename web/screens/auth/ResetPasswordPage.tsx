// "/reset-password": a new password from the mailed reset link's token.
import { useEffect, useState } from 'react';
import {
  clearAccessToken,
  getServiceApi,
  Link,
  useBusyAction,
  useNavigation,
  useQueryParams,
} from '../../core';
import { AuthShell } from './auth-shell';
import { NewPasswordFields } from './new-password-fields';
import { TurnstileAuthForm } from './turnstile-auth-form';

const INVALID_LINK = 'This reset link is invalid or expired.';
const REDIRECT_DELAY_MS = 2000;

export function ResetPasswordPage() {
  const nav = useNavigation();
  const token = useQueryParams().get('token') ?? '';
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const { isBusy: busy, error, setError, run } = useBusyAction<'reset'>();
  const [confirmationError, setConfirmationError] = useState<string | null>(null);
  const [done, setDone] = useState(false);
  const noToken = token === '';

  useEffect(() => {
    if (!done) return;
    const timer = setTimeout(() => {
      nav.push('/login');
    }, REDIRECT_DELAY_MS);
    return () => {
      clearTimeout(timer);
    };
  }, [done, nav]);

  const reset = async (turnstileToken: string) => {
    if (busy) return;
    setConfirmationError(null);
    if (noToken) {
      setError(INVALID_LINK);
      return;
    }
    if (password.length < 8) {
      setError('Password must be at least 8 characters.');
      return;
    }
    if (confirmation !== password) {
      setError(null);
      setConfirmationError('Passwords do not match.');
      return;
    }
    await run('reset', 'Reset failed. Please request a new link.', async () => {
      await getServiceApi().auth.resetPassword({ token, newPassword: password, turnstileToken });
      // The reset signed every session out, this window's too.
      clearAccessToken();
      setDone(true);
    });
  };
  return (
    <AuthShell
      pill="Password help"
      title="Reset password"
      subtitle="Choose a new password for your account."
      script="New password, new memories!"
      picture="collage"
      headerNote="Back to"
      headerLink={{ label: 'Sign in', href: '/login' }}
    >
      {done ? (
        <p className="auth-success" role="status">
          Password reset successful. Redirecting you to sign in…
        </p>
      ) : (
        <TurnstileAuthForm
          action="auth_reset-password"
          onSubmit={reset}
          submitLabel="Update password"
          busyLabel="Updating…"
          busy={busy}
          disabled={busy || noToken}
          error={error ?? (noToken ? INVALID_LINK : null)}
        >
          <NewPasswordFields
            idPrefix="reset-link"
            password={password}
            onPasswordChange={(value) => {
              setPassword(value);
              setConfirmationError(null);
            }}
            confirmation={confirmation}
            onConfirmationChange={(value) => {
              setConfirmation(value);
              setConfirmationError(null);
            }}
            confirmationError={confirmationError}
            disabled={busy || noToken}
          />
        </TurnstileAuthForm>
      )}
      <p className="auth-footer">
        <Link href="/login">Back to sign in</Link>
      </p>
    </AuthShell>
  );
}
