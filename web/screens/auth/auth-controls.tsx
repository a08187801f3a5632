// Small pieces the authentication screens repeat: labelled fields, the
// password box with its show/hide button, the channel pill, the identifier
// line, the back button and the legal line.
import { useState, type ReactNode } from 'react';
import { Icons } from '../../core';
import { AuthIcons } from './auth-icons';
import { channelLabel } from './auth-contact';

export function Field({
  id,
  label,
  hint,
  error,
  aside,
  children,
}: {
  id: string;
  label: ReactNode;
  hint?: ReactNode;
  error?: string | null | undefined;
  aside?: ReactNode;
  children: ReactNode;
}) {
  return (
    <div className="auth-field">
      <div className="auth-field__top">
        <label className="auth-field__label" htmlFor={id}>
          {label}
        </label>
        {aside}
      </div>
      {children}
      {error === null || error === undefined || error === '' ? null : (
        <p className="auth-field__error" id={`${id}-error`} role="alert">
          {error}
        </p>
      )}
      {hint === undefined ? null : (
        <p className="auth-field__hint" id={`${id}-hint`}>
          {hint}
        </p>
      )}
    </div>
  );
}

export function PasswordInput({
  id,
  value,
  onChange,
  placeholder,
  autoComplete = 'current-password',
  disabled = false,
  invalid = false,
  autoFocus = false,
}: {
  id: string;
  value: string;
  onChange: (value: string) => void;
  placeholder: string;
  autoComplete?: string;
  disabled?: boolean;
  invalid?: boolean;
  autoFocus?: boolean;
}) {
  const [visible, setVisible] = useState(false);
  return (
    <div className="password-input">
      <input
        id={id}
        className="input"
        type={visible ? 'text' : 'password'}
        autoComplete={autoComplete}
        placeholder={placeholder}
        value={value}
        disabled={disabled}
        aria-invalid={invalid}
        aria-describedby={invalid ? `${id}-error` : undefined}
        autoFocus={autoFocus}
        onChange={(event) => {
          onChange(event.target.value);
        }}
      />
      <button
        type="button"
        className="password-input__toggle"
        aria-label={visible ? 'Hide password' : 'Show password'}
        disabled={disabled}
        onClick={() => {
          setVisible((shown) => !shown);
        }}
      >
        {visible ? <AuthIcons.eyeOff size={18} /> : <AuthIcons.eye size={18} />}
      </button>
    </div>
  );
}

/** "Delivered by {channel}" for a channel this program knows; nothing otherwise. */
export function ChannelPill({ channel }: { channel: unknown }) {
  const label = channelLabel(channel);
  if (label === null) return null;
  return <p className="channel-pill">Delivered by {label}</p>;
}

export function IdentifierLine({
  kind,
  identifier,
  onChange,
  disabled,
}: {
  kind: string;
  identifier: string;
  onChange: () => void;
  disabled: boolean;
}) {
  return (
    <div className="identifier-line">
      <div>
        <span className="identifier-line__kind">{kind}</span>
        <span className="identifier-line__value">{identifier}</span>
      </div>
      <button type="button" className="link-button" onClick={onChange} disabled={disabled}>
        Change
      </button>
    </div>
  );
}

export function BackButton({ onClick, disabled }: { onClick: () => void; disabled: boolean }) {
  return (
    <button type="button" className="back-button" onClick={onClick} disabled={disabled}>
      <Icons.arrowLeft size={16} /> Back
    </button>
  );
}

// Plain anchors on purpose: the legal pages live on the web site, and the
// page-wide link handling opens them there.
export function LegalLine({ lead = 'By continuing' }: { lead?: string }) {
  return (
    <p className="auth-legal">
      {lead}, you agree to our <a href="/terms">Terms of Service</a> and{' '}
      <a href="/privacy">Privacy Policy</a>.
    </p>
  );
}
