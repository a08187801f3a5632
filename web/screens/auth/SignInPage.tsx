// "/login": sign-in by email or mobile number, with a password or a one-time
// code. The preflight picks the step; the session itself is captured by the
// API client on the way back, so this screen only navigates on success.
import { useState } from 'react';
import {
  errorCode,
  getServiceApi,
  Link,
  SegmentedControl,
  useBusyAction,
  useNavigation,
  useQueryParams,
} from '../../core';
import {
  BackButton,
  ChannelPill,
  Field,
  IdentifierLine,
  LegalLine,
  PasswordInput,
} from './auth-controls';
import { RESEND_COOLDOWN_SECONDS, resendLabel } from './auth-contact';
import { afterSignIn, nextQuery, sanitizeNext } from './auth-redirect';
import { AlbumCodeForm } from '../public/AlbumCodeForm';
import { AuthShell } from './auth-shell';
import { CodeInput, validateEmail, validateMobile } from './auth-validation';
import {
  composePhone,
  CountryPhoneField,
  DEFAULT_COUNTRY,
  type Country,
} from './country-phone-field';
import { deviceNameField } from './device-name';
import { TurnstileAuthForm } from './turnstile-auth-form';
import { useCountdown } from './use-countdown';
import { useLeaveWhenSignedIn } from './use-leave-when-signed-in';

type Step = 'identifier' | 'password' | 'otp' | 'notFound';
type Mode = 'email' | 'mobile';
type Busy = 'preflight' | 'login' | 'otp-request' | 'otp-verify' | 'resend';

interface Preflight {
  exists: boolean;
  hasPassword: boolean;
}

const MODES = [
  { key: 'email', label: 'Email' },
  { key: 'mobile', label: 'Mobile number' },
] as const;

const FRAME: Readonly<Record<Step, { pill: string; title: string }>> = {
  identifier: { pill: 'Welcome back', title: 'Log in to your Lumeno account' },
  password: { pill: 'Welcome back', title: 'Log in to your Lumeno account' },
  otp: { pill: 'Almost there', title: 'Enter your code' },
  notFound: { pill: 'New here?', title: 'No account yet' },
};

export function SignInPage() {
  const nav = useNavigation();
  const next = sanitizeNext(useQueryParams().get('next'));
  useLeaveWhenSignedIn(next);

  const [step, setStep] = useState<Step>('identifier');
  const [mode, setMode] = useState<Mode>('email');
  const [email, setEmail] = useState('');
  const [local, setLocal] = useState('');
  const [country, setCountry] = useState<Country>(DEFAULT_COUNTRY);
  const [password, setPassword] = useState('');
  const [code, setCode] = useState('');
  const [codeInvalid, setCodeInvalid] = useState(false);
  const [channel, setChannel] = useState<string | null>(null);
  const [resent, setResent] = useState(false);
  const [autoRequest, setAutoRequest] = useState(false);
  const [hasPassword, setHasPassword] = useState(true);
  const [fieldError, setFieldError] = useState<string | null>(null);
  const { busy, isBusy, error, setError, run } = useBusyAction<Busy>();
  const cooldown = useCountdown();

  const identifier = mode === 'email' ? email.trim() : composePhone(country, local);
  const kindLabel = mode === 'email' ? 'Email' : 'Mobile number';

  const backToIdentifier = () => {
    if (isBusy) return;
    setError(null);
    setAutoRequest(false);
    // The identifier may change: a code for a new one is not held back.
    cooldown.start(0);
    setStep('identifier');
  };

  const continueWithIdentifier = async (turnstileToken: string) => {
    if (isBusy) return;
    const problem = mode === 'email' ? validateEmail(email) : validateMobile(identifier);
    setFieldError(problem);
    setError(null);
    if (problem !== null) return;
    await run('preflight', 'Something went wrong. Please try again.', async () => {
      const answer = await getServiceApi().auth.loginPreflight<Preflight>({
        identifier,
        turnstileToken,
      });
      setHasPassword(answer.hasPassword);
      if (!answer.exists) {
        setStep('notFound');
      } else if (answer.hasPassword) {
        setStep('password');
      } else {
        setCode('');
        setCodeInvalid(false);
        setAutoRequest(true);
        setStep('otp');
      }
    });
  };

  // On success the busy state stays on while the screen is left.
  const logIn = (turnstileToken: string) =>
    run(
      'login',
      'Login failed. Please try again.',
      async () => {
        await getServiceApi().auth.login({ identifier, password, turnstileToken });
        nav.push(afterSignIn(next));
      },
      {
        staysBusy: true,
        onFailure: (thrown) => {
          if (errorCode(thrown) !== 'EMAIL_NOT_VERIFIED' || mode !== 'email') return undefined;
          nav.push(`/verify-email?email=${encodeURIComponent(identifier)}`);
          return 'handled';
        },
      },
    );

  const requestCodeInstead = (turnstileToken: string) =>
    run('otp-request', 'Could not send your code. Please try again.', async () => {
      const answer = await getServiceApi().auth.requestLoginOtp<{ channel?: string }>({
        identifier,
        turnstileToken,
      });
      setChannel(answer.channel ?? null);
      setCode('');
      setCodeInvalid(false);
      setAutoRequest(false);
      setStep('otp');
    });

  // Each resend (the automatic first one too) holds the next one back for the cool-down.
  const resendCode = async (turnstileToken: string) => {
    if (cooldown.secondsLeft > 0) return;
    await run('resend', 'Could not resend your code. Please try again.', async () => {
      const answer = await getServiceApi().auth.requestLoginOtp<{ channel?: string }>({
        identifier,
        turnstileToken,
      });
      setChannel(answer.channel ?? null);
      setResent(true);
      setCode('');
      setCodeInvalid(false);
      cooldown.start(RESEND_COOLDOWN_SECONDS);
    });
  };

  const verifyCode = async (turnstileToken: string) => {
    if (code.length !== 6) return;
    await run(
      'otp-verify',
      'Verification failed. Please try again.',
      async () => {
        await getServiceApi().auth.verifyLoginOtp({
          identifier,
          otp: code,
          ...deviceNameField(),
          turnstileToken,
        });
        nav.push(afterSignIn(next));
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

  const subtitle = {
    identifier: 'Access your events, photos and videos, all in one place.',
    password: 'Enter your password to continue.',
    otp: resent ? 'A new code is on its way.' : 'We sent you a 6-digit code to verify it is you.',
    notFound: `No account is registered with ${identifier}. Create one - it takes less than a minute.`,
  }[step];

  const registerHref = `/register${nextQuery(next)}`;

  return (
    <AuthShell
      pill={FRAME[step].pill}
      title={FRAME[step].title}
      subtitle={subtitle}
      script="Every moment matters"
      picture="collage"
      headerNote="Don't have an account?"
      headerLink={{ label: 'Create one', href: registerHref }}
    >
      {step === 'identifier' ? null : <BackButton onClick={backToIdentifier} disabled={isBusy} />}

      {step === 'identifier' ? (
        <TurnstileAuthForm
          action="auth_login-preflight"
          onSubmit={continueWithIdentifier}
          submitLabel="Continue"
          busyLabel="Checking…"
          busy={busy === 'preflight'}
          disabled={isBusy}
          error={error}
        >
          <SegmentedControl
            options={MODES}
            value={mode}
            onChange={(key) => {
              setMode(key);
              setFieldError(null);
              setError(null);
            }}
            ariaLabel="Sign in with"
            fullWidth
          />
          {mode === 'email' ? (
            <Field id="login-email" label="Email address" error={fieldError}>
              <input
                id="login-email"
                className="input"
                type="email"
                autoComplete="email"
                placeholder="you@example.com"
                value={email}
                aria-invalid={fieldError !== null}
                aria-describedby={fieldError === null ? undefined : 'login-email-error'}
                onChange={(event) => {
                  setEmail(event.target.value);
                }}
              />
            </Field>
          ) : (
            <Field
              id="login-mobile"
              label="Mobile number"
              error={fieldError}
              hint="We will send the code to this number."
            >
              <CountryPhoneField
                id="login-mobile"
                country={country}
                onCountryChange={setCountry}
                value={local}
                onValueChange={setLocal}
                invalid={fieldError !== null}
                describedBy="login-mobile-hint"
              />
            </Field>
          )}
        </TurnstileAuthForm>
      ) : null}

      {step === 'password' ? (
        <>
          <TurnstileAuthForm
            action="auth_login"
            onSubmit={logIn}
            submitLabel="Log in"
            busyLabel="Signing in…"
            busy={busy === 'login'}
            disabled={isBusy}
            error={error}
          >
            <IdentifierLine
              kind={kindLabel}
              identifier={identifier}
              onChange={backToIdentifier}
              disabled={isBusy}
            />
            <Field
              id="login-password"
              label="Password"
              aside={
                <Link href="/forgot-password" className="auth-field__aside">
                  Forgot your password?
                </Link>
              }
            >
              <PasswordInput
                id="login-password"
                value={password}
                onChange={setPassword}
                placeholder="Enter your password"
                autoFocus
              />
            </Field>
          </TurnstileAuthForm>
          <TurnstileAuthForm
            action="auth_login-otp-request"
            onSubmit={requestCodeInstead}
            submitLabel="Use a code instead"
            busyLabel="Sending…"
            busy={busy === 'otp-request'}
            disabled={isBusy}
            submitClassName="link-button"
            className="auth-secondary-form"
          />
        </>
      ) : null}

      {step === 'otp' ? (
        <>
          <ChannelPill channel={channel} />
          <TurnstileAuthForm
            action="auth_login-otp-verify"
            onSubmit={verifyCode}
            submitLabel="Verify and log in"
            busyLabel="Verifying…"
            busy={busy === 'otp-verify'}
            disabled={isBusy || code.length !== 6}
            error={error}
          >
            <IdentifierLine
              kind={kindLabel}
              identifier={identifier}
              onChange={backToIdentifier}
              disabled={isBusy}
            />
            <CodeInput
              label="Login code"
              value={code}
              onChange={(value) => {
                setCode(value);
                setCodeInvalid(false);
              }}
              invalid={codeInvalid}
              disabled={busy === 'otp-verify'}
              autoFocus
            />
            <p className="auth-hint">The code expires in 15 minutes and works once.</p>
          </TurnstileAuthForm>
          <div className="resend-row">
            <span>Didn&apos;t receive the code?</span>
            <TurnstileAuthForm
              action="auth_login-otp-request"
              onSubmit={resendCode}
              submitLabel={resendLabel(cooldown.secondsLeft)}
              busyLabel="Sending…"
              busy={busy === 'resend'}
              disabled={isBusy || cooldown.secondsLeft > 0}
              submitClassName="link-button"
              autoSubmit={autoRequest}
            />
          </div>
          {hasPassword ? (
            <p className="auth-switch">
              Trouble with the code?{' '}
              <button
                type="button"
                className="link-button"
                disabled={isBusy}
                onClick={() => {
                  setError(null);
                  setCode('');
                  setAutoRequest(false);
                  setStep('password');
                }}
              >
                Use a password instead
              </button>
            </p>
          ) : null}
        </>
      ) : null}

      {step === 'notFound' ? (
        <>
          <p className="auth-hint">
            Creating an account sends a verification code to your{' '}
            {mode === 'email' ? 'email' : 'mobile number'} - no password needed.
          </p>
          <Link
            href={`/register?prefill=${encodeURIComponent(identifier)}${next === null ? '' : `&next=${encodeURIComponent(next)}`}`}
            className="button button--primary auth-submit"
          >
            Create account
          </Link>
        </>
      ) : null}

      <LegalLine />
      <p className="auth-footer">
        Don&apos;t have an account? <Link href={registerHref}>Create one</Link>
      </p>
      {step === 'identifier' ? (
        // A guest given an album code needs no account to open the album.
        <AlbumCodeForm
          title="Were you given an album code?"
          hint="Open the album it shares without signing in."
        />
      ) : null}
    </AuthShell>
  );
}
