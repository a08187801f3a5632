// "/register": three steps - the account's name, email and number; the code
// that proves the number (the session begins there); and what the account is
// for. Then on to face enrolment.
import { useState } from 'react';
import { getServiceApi, useBusyAction, useNavigation, useQueryParams } from '../../core';
import { AccountTypeCards, type AccountType } from './account-profile-fields';
import {
  contactErrorText,
  isCodeError,
  maskPhone,
  RESEND_COOLDOWN_SECONDS,
  resendLabel,
} from './auth-contact';
import { BackButton, ChannelPill, Field, LegalLine } from './auth-controls';
import { nextQuery, sanitizeNext } from './auth-redirect';
import { AuthShell } from './auth-shell';
import { CodeInput, validateMobile, validateProfile } from './auth-validation';
import {
  composePhone,
  CountryPhoneField,
  DEFAULT_COUNTRY,
  parsePhone,
  stripFormatting,
  type Country,
} from './country-phone-field';
import { deviceNameField } from './device-name';
import { TurnstileAuthForm } from './turnstile-auth-form';
import { useCountdown } from './use-countdown';
import { useLeaveWhenSignedIn } from './use-leave-when-signed-in';

type Step = 1 | 2 | 3;
type Busy = 'register' | 'verify' | 'resend' | 'save';
type FieldErrors = Partial<Record<'name' | 'email' | 'phone', string>>;

const SCRIPTS: Readonly<Record<Step, string>> = {
  1: 'Every event tells a story',
  2: 'Almost there',
  3: "Let's capture what matters",
};

const TITLES: Readonly<Record<Step, string>> = {
  1: 'Create your account',
  2: 'Verify your phone number',
  3: "What's your profession?",
};

interface Prefill {
  email: string;
  country: Country;
  local: string;
}

/** An address fills the email; anything else is read as a number. */
export function readPrefill(value: string | null): Prefill {
  const empty = { email: '', country: DEFAULT_COUNTRY, local: '' };
  if (value === null || value.trim() === '') return empty;
  if (value.includes('@')) return { ...empty, email: value.trim() };
  const parsed = parsePhone(value);
  if (parsed !== null) return { ...empty, country: parsed.country, local: parsed.local };
  return { ...empty, local: stripFormatting(value).replace(/^\+/, '') };
}

export function SignUpPage() {
  const nav = useNavigation();
  const query = useQueryParams();
  const next = sanitizeNext(query.get('next'));
  useLeaveWhenSignedIn(next);
  const [prefill] = useState(() => readPrefill(query.get('prefill')));

  const [step, setStep] = useState<Step>(1);
  const [name, setName] = useState('');
  const [email, setEmail] = useState(prefill.email);
  const [country, setCountry] = useState<Country>(prefill.country);
  const [local, setLocal] = useState(prefill.local);
  const [fieldErrors, setFieldErrors] = useState<FieldErrors>({});
  const [channel, setChannel] = useState<string | null>(null);
  const [code, setCode] = useState('');
  const [codeInvalid, setCodeInvalid] = useState(false);
  const [accountType, setAccountType] = useState<AccountType | null>(null);
  const { busy, isBusy, error, setError, run } = useBusyAction<Busy>();
  const [focusNumber, setFocusNumber] = useState(false);
  const cooldown = useCountdown();

  const phone = composePhone(country, local);
  const faceEnroll = `/face-enroll${nextQuery(next)}`;

  const goToStep = (target: Step) => {
    setError(null);
    setStep(target);
  };

  const register = async (turnstileToken: string) => {
    if (isBusy) return;
    const errors: FieldErrors = {};
    const profile = validateProfile({ name, email, mobile: phone });
    if (profile.name !== undefined) errors.name = profile.name;
    if (profile.email !== undefined) errors.email = profile.email;
    // The composed number always holds the dial code, so the number is judged by what was typed.
    if (local.trim() === '') errors.phone = 'Mobile number is required';
    else if (validateMobile(phone) !== null)
      errors.phone = 'Enter a valid mobile number with your country code.';
    setFieldErrors(errors);
    setError(null);
    if (Object.keys(errors).length > 0) return;

    await run(
      'register',
      'Registration failed. Please try again.',
      async () => {
        const answer = await getServiceApi().auth.register<{
          verification?: { channel?: string };
        }>({ name: name.trim(), email: email.trim(), phone, turnstileToken });
        setChannel(answer.verification?.channel ?? null);
        setCode('');
        setCodeInvalid(false);
        cooldown.start(RESEND_COOLDOWN_SECONDS);
        setStep(2);
      },
      { describe: contactErrorText },
    );
  };

  const verify = async (turnstileToken: string) => {
    if (code.length !== 6) return;
    await run(
      'verify',
      'Verification failed. Please try again.',
      async () => {
        await getServiceApi().auth.verifyContact({
          email: email.trim(),
          otp: code,
          turnstileToken,
          ...deviceNameField(),
        });
        setStep(3);
      },
      {
        describe: contactErrorText,
        onFailure: (thrown) => {
          if (isCodeError(thrown)) {
            setCode('');
            setCodeInvalid(true);
          }
          return undefined;
        },
      },
    );
  };

  const resend = async (turnstileToken: string) => {
    if (cooldown.secondsLeft > 0) return;
    await run(
      'resend',
      'Could not resend the verification code.',
      async () => {
        const answer = await getServiceApi().auth.requestVerifyContact<{ channel?: string }>({
          email: email.trim(),
          turnstileToken,
        });
        setChannel(answer.channel ?? null);
        setCode('');
        setCodeInvalid(false);
        cooldown.start(RESEND_COOLDOWN_SECONDS);
      },
      { describe: contactErrorText },
    );
  };

  // On success the busy state stays on while the screen is left.
  const save = async () => {
    if (accountType === null) return;
    await run(
      'save',
      'Could not save your answer. You can set it later in Settings.',
      async () => {
        await getServiceApi().auth.updateProfile({ accountType });
        nav.push(faceEnroll);
      },
      { staysBusy: true },
    );
  };

  const errorLine =
    error === null ? null : (
      <p className="auth-error" role="alert">
        {error}
      </p>
    );

  return (
    <AuthShell
      pill={`Step ${String(step)} of 3`}
      title={TITLES[step]}
      subtitle={
        step === 1
          ? 'Join Lumeno and start capturing, organising and sharing your event memories.'
          : step === 2
            ? 'We have sent a 6-digit code to'
            : 'Help us personalise your experience. Pick the one that fits best - you can change it any time in Settings.'
      }
      script={SCRIPTS[step]}
      picture={step === 2 ? 'phone' : 'collage'}
      headerNote="Already have an account?"
      headerLink={{ label: 'Sign in', href: `/login${nextQuery(next)}` }}
    >
      {errorLine}

      {step === 1 ? (
        <TurnstileAuthForm
          action="auth_register"
          onSubmit={register}
          submitLabel="Continue"
          busyLabel="Creating account…"
          busy={busy === 'register'}
          disabled={isBusy}
          // The step-wide line above already shows the screen's error.
          error=""
        >
          <Field id="register-name" label="Full name" error={fieldErrors.name}>
            <input
              id="register-name"
              className="input"
              autoComplete="name"
              placeholder="Enter your full name"
              maxLength={80}
              value={name}
              aria-invalid={fieldErrors.name !== undefined}
              onChange={(event) => {
                setName(event.target.value);
              }}
            />
          </Field>
          <Field id="register-email" label="Email address" error={fieldErrors.email}>
            <input
              id="register-email"
              className="input"
              type="email"
              autoComplete="email"
              placeholder="you@example.com"
              value={email}
              aria-invalid={fieldErrors.email !== undefined}
              onChange={(event) => {
                setEmail(event.target.value);
              }}
            />
          </Field>
          <Field
            id="register-phone"
            label="Phone number"
            error={fieldErrors.phone}
            hint="We will verify this number in the next step."
          >
            <CountryPhoneField
              id="register-phone"
              country={country}
              onCountryChange={setCountry}
              value={local}
              onValueChange={setLocal}
              invalid={fieldErrors.phone !== undefined}
              autoFocus={focusNumber}
              describedBy="register-phone-hint"
            />
          </Field>
          <LegalLine />
        </TurnstileAuthForm>
      ) : null}

      {step === 2 ? (
        <>
          <div className="identifier-line">
            <span className="identifier-line__value">{maskPhone(phone, country.dial)}</span>
            <button
              type="button"
              className="link-button"
              disabled={isBusy}
              onClick={() => {
                setFocusNumber(true);
                goToStep(1);
              }}
            >
              Edit
            </button>
          </div>
          <ChannelPill channel={channel} />
          {channel === 'email' ? (
            <p className="auth-hint">
              Your number could not receive the message, so we emailed the code to {email.trim()}{' '}
              instead.
            </p>
          ) : null}
          <TurnstileAuthForm
            action="auth_verify-contact"
            onSubmit={verify}
            submitLabel="Verify number"
            busyLabel="Verifying…"
            busy={busy === 'verify'}
            disabled={isBusy || code.length !== 6}
            error=""
          >
            <CodeInput
              label="Verification code"
              value={code}
              onChange={(value) => {
                setCode(value);
                setCodeInvalid(false);
              }}
              invalid={codeInvalid}
              disabled={busy === 'verify'}
              autoFocus
            />
            <p className="auth-hint">
              The code expires in 15 minutes. Make sure your phone is on and you have a stable
              network connection.
            </p>
          </TurnstileAuthForm>
          <div className="resend-row">
            <span>Didn&apos;t receive the code?</span>
            <TurnstileAuthForm
              action="auth_verify-contact_request"
              onSubmit={resend}
              submitLabel={resendLabel(cooldown.secondsLeft)}
              busyLabel="Sending…"
              busy={busy === 'resend'}
              disabled={isBusy || cooldown.secondsLeft > 0}
              submitClassName="link-button"
              error=""
            />
          </div>
          <BackButton
            onClick={() => {
              setFocusNumber(false);
              goToStep(1);
            }}
            disabled={isBusy}
          />
        </>
      ) : null}

      {step === 3 ? (
        <form
          className="auth-step3"
          onSubmit={(event) => {
            event.preventDefault();
            void save();
          }}
        >
          <AccountTypeCards
            legend="What's your profession?"
            value={accountType}
            onChange={setAccountType}
            disabled={isBusy}
            hideLegend
          />
          <button
            type="submit"
            className="button button--primary auth-submit"
            disabled={isBusy || accountType === null}
          >
            {busy === 'save' ? <span className="spinner" aria-hidden="true" /> : null}
            {busy === 'save' ? 'Saving…' : 'Create account'}
          </button>
          <LegalLine lead="By creating an account" />
          <button
            type="button"
            className="link-button auth-skip"
            disabled={isBusy}
            onClick={() => {
              nav.push(faceEnroll);
            }}
          >
            Skip for now
          </button>
        </form>
      ) : null}
    </AuthShell>
  );
}
