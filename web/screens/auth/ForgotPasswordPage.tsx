// "/forgot-password": asks for a six-digit reset code by email, then moves on
// to the code screen.
import { useState } from 'react';
import { getServiceApi, Link, useBusyAction, useNavigation } from '../../core';
import { Field } from './auth-controls';
import { AuthShell } from './auth-shell';
import { validateEmail } from './auth-validation';
import { TurnstileAuthForm } from './turnstile-auth-form';

export function ForgotPasswordPage() {
  const nav = useNavigation();
  const [email, setEmail] = useState('');
  const { isBusy, error, setError, run } = useBusyAction<'send'>();

  // On success the busy state stays on while the screen is left.
  const send = async (turnstileToken: string) => {
    if (isBusy) return;
    const address = email.trim();
    // Judged as sign-in judges it, so no code is "sent" to something that is not an address.
    const problem = address === '' ? 'Enter your email address.' : validateEmail(address);
    if (problem !== null) {
      setError(problem);
      return;
    }
    await run(
      'send',
      'Request failed. Please try again.',
      async () => {
        await getServiceApi().auth.forgotPassword({ email: address, kind: 'otp', turnstileToken });
        nav.push(`/reset-code?email=${encodeURIComponent(address)}`);
      },
      { staysBusy: true },
    );
  };

  return (
    <AuthShell
      pill="Password help"
      title="Forgot your password?"
      subtitle="Enter your email address and we will send you a 6-digit code to reset your password."
      script="We'll help you get back in!"
      picture="collage"
      headerNote="Remembered it?"
      headerLink={{ label: 'Sign in', href: '/login' }}
    >
      <TurnstileAuthForm
        action="auth_forgot-password"
        onSubmit={send}
        submitLabel="Send code"
        busyLabel="Sending…"
        busy={isBusy}
        disabled={isBusy}
        error={error}
      >
        <Field id="forgot-email" label="Email address">
          <input
            id="forgot-email"
            className="input"
            type="email"
            autoComplete="email"
            placeholder="you@example.com"
            value={email}
            onChange={(event) => {
              setEmail(event.target.value);
            }}
          />
        </Field>
      </TurnstileAuthForm>
      <p className="auth-hint">
        If this email is registered, a code is on its way. It expires in 15 minutes.
      </p>
      <p className="auth-footer">
        Remembered it? <Link href="/login">Sign in</Link>
      </p>
    </AuthShell>
  );
}
