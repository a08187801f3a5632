// "/reset-code": the emailed six-digit code and a new password, with a resend
// that has no cool-down on arrival.
import { useState } from 'react';
import {
  clearAccessToken,
  getServiceApi,
  useBusyAction,
  useNavigation,
  useQueryParams,
} from '../../core';
import { RESEND_COOLDOWN_SECONDS, resendLabel } from './auth-contact';
import { AuthShell } from './auth-shell';
import { CodeInput, validatePassword } from './auth-validation';
import { NewPasswordFields } from './new-password-fields';
import { TurnstileAuthForm } from './turnstile-auth-form';
import { useCountdown } from './use-countdown';

export function ResetCodePage() {
  const nav = useNavigation();
  const email = (useQueryParams().get('email') ?? '').trim();
  const [code, setCode] = useState('');
  const [codeInvalid, setCodeInvalid] = useState(false);
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [passwordError, setPasswordError] = useState<string | null>(null);
  const [confirmationError, setConfirmationError] = useState<string | null>(null);
  const { busy, error, setError, run } = useBusyAction<'reset' | 'resend'>();
  const cooldown = useCountdown();

  const reset = async (turnstileToken: string) => {
    if (busy !== null) return;
    setPasswordError(null);
    setConfirmationError(null);
    if (!/^\d{6}$/.test(code)) {
      setError('Enter the 6-digit code we sent you.');
      return;
    }
    setError(null);
    const passwordProblem = validatePassword(password);
    const confirmationProblem =
      confirmation === '' || confirmation !== password ? 'Passwords do not match' : null;
    setPasswordError(passwordProblem);
    setConfirmationError(confirmationProblem);
    if (passwordProblem !== null || confirmationProblem !== null) return;

    await run(
      'reset',
      'Reset failed. Please request a new code.',
      async () => {
        await getServiceApi().auth.resetPassword({
          email,
          otp: code,
          newPassword: password,
          turnstileToken,
        });
        // The reset signed every session out, this window's too.
        clearAccessToken();
        nav.push('/reset-done');
      },
      {
        staysBusy: true,
        onFailure: () => {
          setCode('');
          setCodeInvalid(true);
          return undefined;
        },
      },
    );
  };

  const resend = async (turnstileToken: string) => {
    if (cooldown.secondsLeft > 0) return;
    await run('resend', 'Could not resend the code. Please try again.', async () => {
      await getServiceApi().auth.forgotPassword({ email, kind: 'otp', turnstileToken });
      setCode('');
      setCodeInvalid(false);
      cooldown.start(RESEND_COOLDOWN_SECONDS);
    });
  };

  return (
    <AuthShell
      pill="Last step"
      title="Reset your password"
      subtitle={
        email === '' ? (
          'Enter the 6-digit code we sent you, with your new password.'
        ) : (
          <>
            We sent a 6-digit code to <strong>{email}</strong>. Enter it below with your new
            password.
          </>
        )
      }
      script="New password, new memories!"
      picture="collage"
      headerNote="Remembered it?"
      headerLink={{ label: 'Sign in', href: '/login' }}
    >
      <TurnstileAuthForm
        action="auth_reset-password"
        onSubmit={reset}
        submitLabel="Update password"
        busyLabel="Updating…"
        busy={busy === 'reset'}
        disabled={busy !== null}
        error={error}
      >
        <CodeInput
          label="Reset code"
          value={code}
          onChange={(value) => {
            setCode(value);
            setCodeInvalid(false);
          }}
          invalid={codeInvalid}
          disabled={busy === 'reset'}
          autoFocus
        />
        <NewPasswordFields
          idPrefix="reset-code"
          password={password}
          onPasswordChange={(value) => {
            setPassword(value);
            setPasswordError(null);
          }}
          confirmation={confirmation}
          onConfirmationChange={(value) => {
            setConfirmation(value);
            setConfirmationError(null);
          }}
          passwordError={passwordError}
          confirmationError={confirmationError}
          disabled={busy === 'reset'}
        />
      </TurnstileAuthForm>
      <div className="resend-row">
        <span>Didn&apos;t receive the code?</span>
        <TurnstileAuthForm
          action="auth_forgot-password"
          onSubmit={resend}
          submitLabel={resendLabel(cooldown.secondsLeft)}
          busyLabel="Sending…"
          busy={busy === 'resend'}
          disabled={busy !== null || cooldown.secondsLeft > 0}
          submitClassName="link-button"
          error=""
        />
      </div>
      <p className="auth-hint">The code expires in 15 minutes and works once.</p>
    </AuthShell>
  );
}
