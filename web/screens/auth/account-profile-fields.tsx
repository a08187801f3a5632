// What an account is for: the account-type cards, the profession chips and
// the mobile number, in a full variant (account settings, with the checked
// number change) and a compact one (the complete-profile screen).
import { useId, useState } from 'react';
import { errorText, getServiceApi, showToast } from '../../core';
import { channelLabel } from './auth-contact';
import {
  composePhone,
  CountryPhoneField,
  DEFAULT_COUNTRY,
  parsePhone,
  type Country,
} from './country-phone-field';
import './account-profile-fields.css';

export type AccountType = 'photographer' | 'event_organizer' | 'individual';
export type Profession =
  | 'photographer'
  | 'videographer'
  | 'event_organizer'
  | 'wedding_planner'
  | 'makeup_artist'
  | 'studio_owner'
  | 'other';

export type ProfileFieldsVariant = 'full' | 'compact';

export interface AccountTypeOption {
  value: AccountType;
  label: string;
  hint: string;
}

export const ACCOUNT_TYPES: readonly AccountTypeOption[] = [
  { value: 'photographer', label: 'Photographer', hint: 'Shoot events, weddings and client work' },
  {
    value: 'event_organizer',
    label: 'Event organizer',
    hint: 'Run events and share photos with guests',
  },
  { value: 'individual', label: 'Individual', hint: 'Keep and share my own photos' },
];

const COMPACT_INDIVIDUAL: AccountTypeOption = {
  value: 'individual',
  label: 'Just here for my own photos',
  hint: 'Keep and share photos with the people I choose',
};

export const PROFESSIONS: readonly { value: Profession; label: string }[] = [
  { value: 'photographer', label: 'Photographer' },
  { value: 'videographer', label: 'Videographer' },
  { value: 'event_organizer', label: 'Event organizer' },
  { value: 'wedding_planner', label: 'Wedding planner' },
  { value: 'makeup_artist', label: 'Makeup artist' },
  { value: 'studio_owner', label: 'Studio owner' },
  { value: 'other', label: 'Something else' },
];

export function accountTypeOptions(variant: ProfileFieldsVariant): readonly AccountTypeOption[] {
  return variant === 'compact'
    ? ACCOUNT_TYPES.map((option) => (option.value === 'individual' ? COMPACT_INDIVIDUAL : option))
    : ACCOUNT_TYPES;
}

/** The profile's account type when it is one this program knows, else null. */
export function asAccountType(value: unknown): AccountType | null {
  return ACCOUNT_TYPES.find((option) => option.value === value)?.value ?? null;
}

/** The profile's profession when it is one this program knows, else null. */
export function asProfession(value: unknown): Profession | null {
  return PROFESSIONS.find((option) => option.value === value)?.value ?? null;
}

function OptionalMark() {
  return <span className="optional-mark">Optional</span>;
}

export function AccountTypeCards({
  legend,
  variant = 'full',
  value,
  onChange,
  disabled = false,
  optional = false,
  hideLegend = false,
}: {
  legend: string;
  variant?: ProfileFieldsVariant;
  value: AccountType | null;
  onChange: (value: AccountType) => void;
  disabled?: boolean;
  optional?: boolean;
  hideLegend?: boolean;
}) {
  const name = useId();
  return (
    <fieldset className="choice-group" role="radiogroup" aria-label={legend} disabled={disabled}>
      <legend className={hideLegend ? 'visually-hidden' : 'choice-group__legend'}>
        {legend} {optional ? <OptionalMark /> : null}
      </legend>
      <div className="type-cards">
        {accountTypeOptions(variant).map((option) => (
          <label
            key={option.value}
            className={option.value === value ? 'type-card type-card--on' : 'type-card'}
          >
            <input
              type="radio"
              name={name}
              value={option.value}
              checked={option.value === value}
              onChange={() => {
                onChange(option.value);
              }}
            />
            <span className="type-card__label">{option.label}</span>
            <span className="type-card__hint">{option.hint}</span>
          </label>
        ))}
      </div>
    </fieldset>
  );
}

/** Profession chips; choosing the chosen one again clears it. */
export function ProfessionChips({
  value,
  onChange,
  disabled = false,
}: {
  value: Profession | null;
  onChange: (value: Profession | null) => void;
  disabled?: boolean;
}) {
  const headingId = useId();
  return (
    <div className="choice-group">
      <p className="choice-group__legend" id={headingId}>
        What do you do? <OptionalMark />
      </p>
      <div className="chips" role="group" aria-labelledby={headingId}>
        {PROFESSIONS.map((option) => (
          <button
            key={option.value}
            type="button"
            className={option.value === value ? 'chip chip--on' : 'chip'}
            aria-pressed={option.value === value}
            disabled={disabled}
            onClick={() => {
              onChange(option.value === value ? null : option.value);
            }}
          >
            {option.label}
          </button>
        ))}
      </div>
    </div>
  );
}

type ChangePhase = 'idle' | 'sending' | 'sent' | 'verifying';

export interface MobileNumberFieldProps {
  /** The number the form holds, composed ("" for none). */
  phone: string;
  onPhoneChange: (phone: string) => void;
  /** The number the account has saved, if any. */
  savedPhone: string | null;
  phoneVerified: boolean;
  phoneVerifiedChannel: string | null;
  /** A change was confirmed by its code; the caller reloads the profile. */
  onVerified?: (phone: string) => void;
  disabled?: boolean;
}

function splitPhone(phone: string): { country: Country; local: string } {
  const parsed = parsePhone(phone);
  return parsed ?? { country: DEFAULT_COUNTRY, local: phone.replace(/^\+/, '') };
}

function channelText(channel: unknown): string {
  return channelLabel(channel) ?? (typeof channel === 'string' ? channel : 'SMS');
}

/**
 * The mobile number of the full variant. Without a saved number it is the
 * country and number input, saved with the profile. A saved number is shown
 * with its confirmation; "Change number" opens an input for the new one and
 * then asks for a code, and only the code's confirmation replaces the number.
 */
export function MobileNumberField({
  phone,
  onPhoneChange,
  savedPhone,
  phoneVerified,
  phoneVerifiedChannel,
  onVerified,
  disabled = false,
}: MobileNumberFieldProps) {
  const inputId = useId();
  const noteId = useId();
  const [entry, setEntry] = useState(() => splitPhone(phone));
  const [editing, setEditing] = useState(false);
  const [phase, setPhase] = useState<ChangePhase>('idle');
  const [channel, setChannel] = useState<string | null>(null);
  const [otp, setOtp] = useState('');
  const [error, setError] = useState<string | null>(null);
  const hasSaved = savedPhone !== null && savedPhone !== '';

  const setEntryPart = (next: { country: Country; local: string }) => {
    setEntry(next);
    if (!hasSaved)
      onPhoneChange(next.local.trim() === '' ? '' : composePhone(next.country, next.local));
  };

  const newNumber = entry.local.trim() === '' ? '' : composePhone(entry.country, entry.local);

  const requestCode = async () => {
    if (phase === 'sending' || phase === 'verifying') return;
    if (!editing) {
      setEntry({ country: splitPhone(savedPhone ?? '').country, local: '' });
      setEditing(true);
      return;
    }
    if (newNumber === '') {
      setError('Enter the new number first.');
      return;
    }
    setError(null);
    setPhase('sending');
    try {
      const answer = await getServiceApi().auth.requestPhoneChange<{ channel?: string }>({
        phone: newNumber,
      });
      const sentVia = answer.channel ?? null;
      setChannel(sentVia);
      setOtp('');
      setPhase('sent');
      showToast('info', `Code sent via ${channelText(sentVia)}`);
    } catch (thrown) {
      setPhase('idle');
      setError(errorText(thrown, 'Could not send the code'));
    }
  };

  const confirmCode = async () => {
    if (phase !== 'sent' || otp.length < 6) return;
    setError(null);
    setPhase('verifying');
    try {
      const answer = await getServiceApi().auth.verifyPhoneChange<{ phone?: string }>({ otp });
      const confirmed = answer.phone ?? newNumber;
      setPhase('idle');
      setEditing(false);
      setOtp('');
      onPhoneChange(confirmed);
      onVerified?.(confirmed);
      showToast('success', 'Mobile number verified');
    } catch (thrown) {
      setPhase('sent');
      setError(errorText(thrown, 'That code did not work'));
    }
  };

  const busy = phase === 'sending' || phase === 'verifying';
  const showsNumber = hasSaved && phone !== '';
  const confirmedHere = phoneVerified && phone === savedPhone;

  return (
    <div className="choice-group mobile-number">
      <label className="choice-group__legend" htmlFor={inputId}>
        Mobile number <OptionalMark />
      </label>
      {showsNumber ? (
        <div className="mobile-number__current">
          <span className="mobile-number__value">{phone}</span>
          {confirmedHere ? (
            <span className="number-badge number-badge--success" title="Confirmed by one-time code">
              Verified
              {phoneVerifiedChannel === null ? '' : ` via ${channelText(phoneVerifiedChannel)}`}
            </span>
          ) : (
            <span className="number-badge" title="Not confirmed yet">
              Not verified
            </span>
          )}
        </div>
      ) : null}
      {!hasSaved || editing ? (
        <CountryPhoneField
          id={inputId}
          country={entry.country}
          onCountryChange={(country) => {
            setEntryPart({ ...entry, country });
          }}
          value={entry.local}
          onValueChange={(local) => {
            setEntryPart({ ...entry, local });
          }}
          disabled={disabled || busy || phase === 'sent'}
          describedBy={noteId}
        />
      ) : null}
      {hasSaved ? (
        <div className="mobile-number__actions">
          <button
            type="button"
            className="button"
            title="A new number must be confirmed by a one-time code"
            disabled={disabled || busy || phase === 'sent'}
            onClick={() => void requestCode()}
          >
            {phase === 'sending' ? 'Sending…' : 'Change number'}
          </button>
          {editing && phase === 'idle' ? (
            <button
              type="button"
              className="link-button"
              onClick={() => {
                setEditing(false);
                setError(null);
              }}
            >
              Cancel
            </button>
          ) : null}
        </div>
      ) : null}
      {phase === 'sent' || phase === 'verifying' ? (
        <div className="mobile-number__code">
          <label htmlFor={`${inputId}-otp`}>
            Enter the code sent to {newNumber === '' ? 'your new number' : newNumber}
          </label>
          <div className="mobile-number__code-row">
            <input
              id={`${inputId}-otp`}
              className="input"
              inputMode="numeric"
              autoComplete="one-time-code"
              placeholder="6-digit code"
              maxLength={8}
              value={otp}
              onChange={(event) => {
                setOtp(event.target.value.replace(/\D/g, '').slice(0, 8));
              }}
            />
            <button
              type="button"
              className="button button--primary"
              disabled={otp.length < 6 || phase === 'verifying'}
              onClick={() => void confirmCode()}
            >
              {phase === 'verifying' ? 'Verifying…' : 'Confirm'}
            </button>
          </div>
          <p className="mobile-number__hint">Sent via {channelText(channel)}.</p>
        </div>
      ) : null}
      {error === null ? null : (
        <p className="mobile-number__error" role="alert">
          {error}
        </p>
      )}
      <p className="mobile-number__hint" id={noteId}>
        {hasSaved
          ? 'Changing this clears the confirmation until the new number is proven.'
          : 'So we can reach you about an event or your account. It is never shown publicly.'}
      </p>
    </div>
  );
}

interface CommonProps {
  accountType: AccountType | null;
  onAccountTypeChange: (value: AccountType) => void;
  profession: Profession | null;
  onProfessionChange: (value: Profession | null) => void;
  disabled?: boolean;
}

export type AccountProfileFieldsProps =
  | (CommonProps & { variant: 'compact' })
  | (CommonProps & { variant: 'full'; mobile: MobileNumberFieldProps });

export function AccountProfileFields(props: AccountProfileFieldsProps) {
  const { accountType, onAccountTypeChange, profession, onProfessionChange, disabled } = props;
  const compact = props.variant === 'compact';
  return (
    <div className={compact ? 'profile-fields profile-fields--compact' : 'profile-fields'}>
      <AccountTypeCards
        legend={compact ? 'What do you mainly use Lumeno for?' : 'What brings you to Lumeno?'}
        variant={props.variant}
        value={accountType}
        onChange={onAccountTypeChange}
        disabled={disabled}
        optional={!compact}
        hideLegend={compact}
      />
      <ProfessionChips value={profession} onChange={onProfessionChange} disabled={disabled} />
      {props.variant === 'full' ? (
        <MobileNumberField disabled={disabled} {...props.mobile} />
      ) : null}
    </div>
  );
}
