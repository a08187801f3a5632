// The form every authentication action goes through. It is built to carry a
// captcha widget, but the captcha is switched off in this program: no widget or
// script loads and the handler always receives the empty token.
import { useEffect, useEffectEvent, useRef, useState, type ReactNode } from 'react';
import { errorText } from '../../core';

export type CaptchaSize = 'normal' | 'compact' | 'invisible' | 'flexible';

export interface TurnstileAuthFormProps {
  /** The action name the captcha would carry ("auth_login" and so on). */
  action: string;
  onSubmit: (turnstileToken: string) => Promise<void> | void;
  children?: ReactNode;
  submitLabel: string;
  busyLabel?: string;
  busy?: boolean;
  disabled?: boolean;
  /** The screen's own error; shown instead of the form's when given. */
  error?: string | null;
  /** Class of the submit button, e.g. a link-styled one. */
  submitClassName?: string;
  size?: CaptchaSize;
  autoSubmit?: boolean;
  className?: string;
}

const FALLBACK = 'Something went wrong. Please try again.';

export function TurnstileAuthForm({
  action,
  onSubmit,
  children,
  submitLabel,
  busyLabel,
  busy = false,
  disabled = false,
  error,
  submitClassName = 'button button--primary auth-submit',
  size = 'flexible',
  autoSubmit = false,
  className,
}: TurnstileAuthFormProps) {
  const [ownError, setOwnError] = useState<string | null>(null);
  const autoSubmitted = useRef(false);

  const run = async () => {
    setOwnError(null);
    try {
      await onSubmit('');
    } catch (thrown) {
      setOwnError(errorText(thrown, FALLBACK));
    }
  };
  const submitOnArrival = useEffectEvent(() => {
    void run();
  });

  useEffect(() => {
    if (!autoSubmit || autoSubmitted.current) return;
    autoSubmitted.current = true;
    submitOnArrival();
  }, [autoSubmit]);

  const shownError = error ?? ownError;
  return (
    <form
      className={className}
      data-action={action}
      data-captcha-size={size}
      noValidate
      onSubmit={(event) => {
        event.preventDefault();
        void run();
      }}
    >
      {children === undefined ? null : (
        // While the request runs, no field or choice of the form takes input.
        <fieldset className="auth-form-fields" disabled={busy}>
          {children}
        </fieldset>
      )}
      {shownError === null || shownError === '' ? null : (
        <p className="auth-error" role="alert">
          {shownError}
        </p>
      )}
      <button
        type="submit"
        className={submitClassName}
        disabled={disabled || busy}
        aria-busy={busy}
      >
        {busy ? <span className="spinner" aria-hidden="true" /> : null}
        {busy ? (busyLabel ?? `${submitLabel}…`) : submitLabel}
      </button>
    </form>
  );
}
