// "/verify-email": confirms the address by the mailed link's token, or sends a
// fresh link. A verified, signed-in user is sent on at once.
import { useEffect, useState } from 'react';
import {
  getServiceApi,
  Link,
  publishProfile,
  signOut,
  useBusyAction,
  useNavigation,
  useProfile,
  useQueryParams,
} from '../../core';
import { Field } from './auth-controls';
import { AuthShell } from './auth-shell';
import { deviceNameField } from './device-name';
import { hasAnsweredUse } from './onboarding';
import { TurnstileAuthForm } from './turnstile-auth-form';

const REDIRECT_DELAY_MS = 1500;
export const NOT_VERIFIED_YET =
  'Your email is not verified yet. Open the link we sent you, then try again.';

/** The profile read again: a link opened in the browser verifies the address elsewhere. */
async function checkVerified(): Promise<boolean> {
  const profile = await getServiceApi().auth.profile();
  publishProfile(profile);
  return profile.emailVerified;
}

export function VerifyEmailPage() {
  const nav = useNavigation();
  const query = useQueryParams();
  const token = query.get('token') ?? '';
  const { state: profileState } = useProfile();

  const [typedEmail, setTypedEmail] = useState(query.get('email') ?? '');
  const { busy, error, setError, run } = useBusyAction<'verify' | 'resend' | 'signout'>();
  const [notice, setNotice] = useState<string | null>(null);
  const [verified, setVerified] = useState(false);

  const profile = profileState.status === 'ready' ? profileState.data : null;
  const leaving = profile?.emailVerified === true;
  const knownEmail = profile !== null && !leaving ? profile.email : null;

  useEffect(() => {
    if (profile?.emailVerified !== true) return;
    nav.replace(hasAnsweredUse(profile) ? '/photos' : '/complete-profile');
  }, [profile, nav]);

  useEffect(() => {
    if (!verified) return;
    const timer = setTimeout(() => {
      nav.push('/complete-profile');
    }, REDIRECT_DELAY_MS);
    return () => {
      clearTimeout(timer);
    };
  }, [verified, nav]);

  // Signed in and waiting for the link: coming back to the window (from the browser where the
  // link was opened) checks again, so the app goes on by itself.
  const waiting = knownEmail !== null && token === '';
  useEffect(() => {
    if (!waiting) return;
    const again = () => {
      if (document.visibilityState === 'visible') void checkVerified().catch(() => undefined);
    };
    window.addEventListener('focus', again);
    document.addEventListener('visibilitychange', again);
    return () => {
      window.removeEventListener('focus', again);
      document.removeEventListener('visibilitychange', again);
    };
  }, [waiting]);

  const verifiedElsewhere = () =>
    run('verify', 'Could not check your account. Try again.', async () => {
      if (!(await checkVerified())) setError(NOT_VERIFIED_YET);
    });

  const checking = profileState.status === 'loading' || leaving;
  const title = token === '' ? 'Verify your email' : 'Confirm your email';
  // With a link but no session there is no field to type in: the text says what the button does.
  const subtitle = checking
    ? 'Checking your account…'
    : knownEmail !== null
      ? `We sent a verification link to ${knownEmail}. ${token === '' ? 'Open it to unlock the app.' : 'Click below to confirm it.'}`
      : token === ''
        ? "Enter your email and we'll send you a fresh verification link."
        : 'Click below to confirm your email address.';

  // A used or expired link is a dead end: this leads to the form that mails a fresh one.
  const askForNewLink = () => {
    setError(null);
    const email = knownEmail ?? (query.get('email') ?? '').trim();
    nav.replace(`/verify-email${email === '' ? '' : `?email=${encodeURIComponent(email)}`}`);
  };

  const verify = async (turnstileToken: string) => {
    if (verified) return;
    await run('verify', 'Verification failed. The link may have expired.', async () => {
      await getServiceApi().auth.verifyEmail({ token, turnstileToken, ...deviceNameField() });
      setVerified(true);
    });
  };

  const resend = async (turnstileToken: string) => {
    if (busy !== null) return;
    const email = knownEmail ?? typedEmail.trim();
    setNotice(null);
    if (email === '') {
      setError('Please enter your email address.');
      return;
    }
    await run('resend', 'Could not resend verification email. Try again.', async () => {
      await getServiceApi().auth.requestEmailVerification({ email, turnstileToken });
      setNotice(
        'Verification email sent. Check your inbox (and spam folder) and click the link to continue.',
      );
    });
  };

  // The busy state stays on while the screen is left.
  const leave = () =>
    run(
      'signout',
      '',
      async () => {
        await signOut();
        nav.push('/login');
      },
      { staysBusy: true },
    );

  return (
    <AuthShell
      pill="One more step"
      title={title}
      subtitle={subtitle}
      script="Check your inbox!"
      picture="collage"
      headerNote="Back to"
      headerLink={{ label: 'Sign in', href: '/login' }}
    >
      {checking ? null : (
        <>
          {token !== '' ? (
            verified ? (
              <p className="auth-success" role="status">
                Your email has been verified. Redirecting you to the app…
              </p>
            ) : (
              <TurnstileAuthForm
                action="auth_verify-email"
                onSubmit={verify}
                submitLabel="Verify email address"
                busyLabel="Verifying…"
                busy={busy === 'verify'}
                disabled={busy !== null}
                error={error}
              >
                <p className="auth-hint">
                  Click below to confirm this verification link. The button will not work until the
                  security check completes.
                </p>
              </TurnstileAuthForm>
            )
          ) : null}
          {token !== '' && !verified ? (
            <p className="auth-switch">
              Link expired or already used?{' '}
              <button
                type="button"
                className="link-button"
                disabled={busy !== null}
                onClick={askForNewLink}
              >
                Send a new link
              </button>
            </p>
          ) : null}
          {token !== '' ? null : (
            <TurnstileAuthForm
              action="auth_verify-email_request"
              onSubmit={resend}
              submitLabel="Resend verification email"
              busyLabel="Sending…"
              busy={busy === 'resend'}
              disabled={busy !== null}
              error={error}
            >
              {knownEmail === null ? (
                <Field id="verify-email" label="Email address">
                  <input
                    id="verify-email"
                    className="input"
                    type="email"
                    autoComplete="email"
                    placeholder="you@example.com"
                    value={typedEmail}
                    onChange={(event) => {
                      setTypedEmail(event.target.value);
                    }}
                  />
                </Field>
              ) : null}
              <p className="auth-hint">
                Didn&apos;t receive the email? Click below to send it again.
              </p>
              {notice === null ? null : (
                <p className="auth-success" role="status">
                  {notice}
                </p>
              )}
            </TurnstileAuthForm>
          )}
          {waiting ? (
            <p className="auth-switch">
              Opened the link already?{' '}
              <button
                type="button"
                className="link-button"
                disabled={busy !== null}
                onClick={() => void verifiedElsewhere()}
              >
                {busy === 'verify' ? 'Checking…' : "I've verified it"}
              </button>
            </p>
          ) : null}
          <div className="auth-links">
            <Link href="/login">Back to sign in</Link>
            {knownEmail === null ? null : (
              <button
                type="button"
                className="link-button"
                disabled={busy !== null}
                onClick={() => void leave()}
              >
                {busy === 'signout' ? 'Signing out…' : 'Sign out'}
              </button>
            )}
          </div>
        </>
      )}
    </AuthShell>
  );
}
