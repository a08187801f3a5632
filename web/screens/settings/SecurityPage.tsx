// "/settings/security": changing or setting the password (or mailing a reset
// link), the mobile number that can sign in, the coming second factor, good
// practice, and deleting the account.
import { useId, useState, type ReactNode, type SyntheticEvent } from 'react';
import {
  errorText,
  getServiceApi,
  Icons,
  isAuthError,
  Link,
  ResourceView,
  SegmentedControl,
  showToast,
  signOut,
  useGoToLogin,
  useNavigation,
  useProfile,
} from '../../core';
import { PasswordStrengthMeter } from '../auth/password-strength';
import { SettingsFrame } from './SettingsFrame';
import { checkDeleteAccount, deleteAccountBody } from './delete-account-checks';
import {
  checkPasswordChange,
  MAX_PASSWORD,
  passwordChangeBody,
  type PasswordChangeInput,
} from './password-change-checks';

type VerifyBy = 'password' | 'email';

const VERIFY_OPTIONS = [
  { key: 'password', label: 'Current password' },
  { key: 'email', label: 'Email me a code' },
] as const;

/** True or false once the profile said so; undefined while unknown. */
interface PasswordFieldProps {
  id: string;
  label: string;
  autoComplete: 'current-password' | 'new-password';
  value: string;
  onChange: (value: string) => void;
  maxLength?: number;
  placeholder?: string;
  describedBy?: string;
  /** Shown under the box: a strength meter, a note. */
  children?: ReactNode;
}

function PasswordField(props: PasswordFieldProps) {
  return (
    <div className="settings-field">
      <label htmlFor={props.id} className="settings-field__label">
        {props.label}
      </label>
      <input
        id={props.id}
        className="input"
        type="password"
        autoComplete={props.autoComplete}
        maxLength={props.maxLength}
        placeholder={props.placeholder}
        aria-describedby={props.describedBy}
        value={props.value}
        onChange={(event) => {
          props.onChange(event.target.value);
        }}
      />
      {props.children}
    </div>
  );
}

function useHasPassword(): [boolean | undefined, () => void] {
  const { state } = useProfile();
  const [setHere, setSetHere] = useState(false);
  const known = state.status === 'ready' ? state.data.hasPassword : undefined;
  return [
    setHere ? true : known,
    () => {
      setSetHere(true);
    },
  ];
}

/** Which number a texted code signs in with: a number put on the account by
 * someone else is how they would get back in, so the owner must see it. */
function SignInNumberCard() {
  const profile = useProfile();
  return (
    <section className="card settings-card" aria-labelledby="security-numbers">
      <h2 id="security-numbers" className="settings-card__title">
        Mobile number
      </h2>
      <ResourceView resource={profile} loading={<p>Loading…</p>}>
        {(me) =>
          me.phone === null || me.phone === '' ? (
            <p>No mobile number can sign in to this account.</p>
          ) : (
            <p>
              {me.phoneVerified
                ? `${me.phone} can sign in to this account with a texted code.`
                : `${me.phone} is on this account but not verified, so it cannot sign in.`}{' '}
              Not yours? Change it on the <Link href="/settings/profile">Profile</Link> page.
            </p>
          )
        }
      </ResourceView>
    </section>
  );
}

export function SecurityPage() {
  const [hasPassword, markPasswordSet] = useHasPassword();
  // Only an account known to have no password is code-only.
  const codeOnly = hasPassword === false;
  return (
    <SettingsFrame title="Security" subtitle="Password, two-factor auth, and session management.">
      <PasswordCard codeOnly={codeOnly} onPasswordSet={markPasswordSet} />

      <SignInNumberCard />

      <section className="card settings-card" aria-labelledby="security-2fa">
        <h2 id="security-2fa" className="settings-card__title settings-field__label">
          Two-factor authentication <span className="settings-badge">Coming soon</span>
        </h2>
        <p>
          A TOTP-based second factor is coming soon. It will work with any standard authenticator
          app (1Password, Authy, Google Authenticator). Nothing to set up yet.
        </p>
      </section>

      <section className="card settings-card" aria-labelledby="security-practices">
        <h2 id="security-practices" className="settings-card__title">
          Security best practices
        </h2>
        <ul className="settings-list">
          <li>Use a unique password. We never reuse passwords across services.</li>
          <li>Enable 2FA the moment it&apos;s available - it stops 99% of account takeovers.</li>
          <li>
            Revoke sessions you don&apos;t recognise from the{' '}
            <Link href="/settings/sessions">Sessions</Link> page.
          </li>
          <li>
            <Icons.warning size={16} className="security-warning-mark" /> If you ever receive a
            suspicious “you signed in” email you don&apos;t recognise, change your password
            immediately.
          </li>
        </ul>
      </section>

      <DeleteAccountCard codeOnly={codeOnly} />
    </SettingsFrame>
  );
}

function PasswordCard({
  codeOnly,
  onPasswordSet,
}: {
  codeOnly: boolean;
  onPasswordSet: () => void;
}) {
  const ids = useId();
  const [verifyBy, setVerifyBy] = useState<VerifyBy>('password');
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const [saving, setSaving] = useState(false);
  const [sendingLink, setSendingLink] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState<string | null>(null);
  const goToLogin = useGoToLogin();
  const byEmail = !codeOnly && verifyBy === 'email';

  const submit = async (event: SyntheticEvent) => {
    event.preventDefault();
    if (saving) return;
    const input: PasswordChangeInput = {
      hasPassword: !codeOnly,
      currentPassword: current,
      newPassword: next,
      confirmPassword: confirm,
    };
    setDone(null);
    const refused = checkPasswordChange(input);
    setError(refused);
    if (refused !== null) return;
    setSaving(true);
    try {
      await getServiceApi().auth.changePassword(passwordChangeBody(input));
      setCurrent('');
      setNext('');
      setConfirm('');
      onPasswordSet();
      setDone(
        codeOnly
          ? 'Password set. You can now sign in with it or with a one-time code.'
          : 'Password changed. All other sessions have been signed out.',
      );
      showToast('success', codeOnly ? 'Password set' : 'Password changed');
    } catch (failure) {
      if (isAuthError(failure)) goToLogin();
      else setError(errorText(failure, 'Password change failed'));
    } finally {
      setSaving(false);
    }
  };

  const sendLink = async () => {
    if (sendingLink) return;
    setSendingLink(true);
    try {
      await getServiceApi().auth.forgotPassword({ email: '' });
    } catch {
      // The answer is the same either way, so an address cannot be probed.
    }
    setSendingLink(false);
    showToast('info', 'If the address matches, a reset link has been sent.');
  };

  return (
    <section className="card settings-card" aria-labelledby={`${ids}-title`}>
      <h2 id={`${ids}-title`} className="settings-card__title">
        {codeOnly ? 'Set a password' : 'Change password'}
      </h2>
      {codeOnly ? (
        <p>
          This account signs in with a one-time code. Set a password to also sign in with one - you
          can keep using codes.
        </p>
      ) : null}
      <form className="settings-form" noValidate onSubmit={(event) => void submit(event)}>
        {codeOnly ? null : (
          <div className="settings-field">
            <span className="settings-field__label">How to verify it is you</span>
            <SegmentedControl
              options={VERIFY_OPTIONS}
              value={verifyBy}
              onChange={setVerifyBy}
              ariaLabel="How to verify it is you"
            />
          </div>
        )}
        {byEmail ? (
          <div className="settings-field">
            <p className="settings-banner">
              We will email a reset link to your address. Open it and set the new password there -
              nothing to type in here.
            </p>
            <div className="settings-actions">
              <button
                type="button"
                className="button button--primary"
                disabled={sendingLink}
                onClick={() => void sendLink()}
              >
                {sendingLink ? 'Sending…' : 'Send the link'}
              </button>
            </div>
          </div>
        ) : (
          <>
            {codeOnly ? null : (
              <PasswordField
                id={`${ids}-current`}
                label="Current password"
                autoComplete="current-password"
                value={current}
                onChange={setCurrent}
              />
            )}
            <PasswordField
              id={`${ids}-new`}
              label="New password"
              autoComplete="new-password"
              maxLength={MAX_PASSWORD}
              describedBy={`${ids}-new-note`}
              value={next}
              onChange={setNext}
            >
              <PasswordStrengthMeter password={next} />
              <p id={`${ids}-new-note`} className="settings-muted">
                At least 8 characters. Use a passphrase for safety.
              </p>
            </PasswordField>
            <PasswordField
              id={`${ids}-confirm`}
              label="Confirm new password"
              autoComplete="new-password"
              maxLength={MAX_PASSWORD}
              value={confirm}
              onChange={setConfirm}
            />
            {error === null ? null : (
              <p className="settings-error" role="alert">
                {error}
              </p>
            )}
            {done === null ? null : (
              <p className="settings-success" role="status">
                {done}
              </p>
            )}
            <div className="settings-actions">
              <button type="submit" className="button button--primary" disabled={saving}>
                {saving ? 'Saving…' : codeOnly ? 'Set password' : 'Change password'}
              </button>
            </div>
          </>
        )}
      </form>
    </section>
  );
}

function DeleteAccountCard({ codeOnly }: { codeOnly: boolean }) {
  const ids = useId();
  const nav = useNavigation();
  const [understood, setUnderstood] = useState(false);
  const [password, setPassword] = useState('');
  const [deleting, setDeleting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const goToLogin = useGoToLogin();

  const submit = async (event: SyntheticEvent) => {
    event.preventDefault();
    if (deleting) return;
    const input = { understood, hasPassword: !codeOnly, password };
    const refused = checkDeleteAccount(input);
    setError(refused);
    if (refused !== null) return;
    setDeleting(true);
    try {
      await getServiceApi().auth.deleteAccount(deleteAccountBody(input));
    } catch (failure) {
      setDeleting(false);
      if (isAuthError(failure)) goToLogin();
      else setError(errorText(failure, 'Account deletion failed'));
      return;
    }
    showToast('success', 'Your account and all associated data have been deleted.');
    await signOut();
    nav.push('/login');
  };

  return (
    <section className="card settings-card danger-card" aria-labelledby={`${ids}-title`}>
      <h2 id={`${ids}-title`} className="settings-card__title">
        Delete account
      </h2>
      <form className="settings-form" noValidate onSubmit={(event) => void submit(event)}>
        <p>
          Deleting your account is permanent. It removes your profile and every photo, file, album,
          share link, face embedding and activity record it holds, on every device, and none of it
          can be brought back.
        </p>
        {codeOnly ? (
          <p className="settings-muted">
            This account has no password, so confirming is the only step available.
          </p>
        ) : null}
        <label className="settings-checkbox">
          <input
            type="checkbox"
            checked={understood}
            onChange={(event) => {
              setUnderstood(event.target.checked);
            }}
          />
          <span>I understand that deleting my account permanently removes all of my data.</span>
        </label>
        {understood && !codeOnly ? (
          <PasswordField
            id={`${ids}-password`}
            label="Confirm with your password"
            autoComplete="current-password"
            placeholder="Current password"
            value={password}
            onChange={setPassword}
          />
        ) : null}
        {error === null ? null : (
          <p className="settings-error" role="alert">
            {error}
          </p>
        )}
        <div className="settings-actions">
          <button
            type="submit"
            className="button button--danger"
            disabled={!understood || deleting}
          >
            {deleting ? 'Deleting…' : 'Delete my account forever'}
          </button>
        </div>
      </form>
    </section>
  );
}
