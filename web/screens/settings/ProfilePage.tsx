// "/settings/profile": name, what the account is for and its mobile number
// (a saved number changes only through a code), the account's age and
// sign-out, and the way to the deletion flow.
import { useId, useState, type SyntheticEvent, type KeyboardEvent } from 'react';
import {
  Avatar,
  ConfirmDialog,
  errorText,
  getServiceApi,
  Link,
  isAuthError,
  LoadingBlock,
  publishProfile,
  ResourceView,
  showToast,
  signOut,
  useGoToLogin,
  useNavigation,
  useProfile,
  type UserProfile,
} from '../../core';
import { AccountProfileFields } from '../auth/account-profile-fields';
import { validateName } from '../auth/auth-validation';
import { SettingsFrame } from './SettingsFrame';
import {
  formFromProfile,
  isProfileChanged,
  profileUpdateBody,
  type ProfileForm,
} from './profile-form';

export function ProfilePage() {
  const profile = useProfile();
  return (
    <SettingsFrame title="Profile" subtitle="Your name, email, and account info">
      <ResourceView
        resource={profile}
        loading={<LoadingBlock rows={4} label="Loading profile" />}
        errorTitle="Unable to load profile."
      >
        {(loaded) => (
          <>
            <PersonalInfoCard
              profile={loaded}
              onSaved={publishProfile}
              onNumberVerified={profile.reload}
            />
            <AccountCard createdAt={loaded.createdAt} />
            <section className="card settings-card danger-card" aria-labelledby="profile-danger">
              <h2 id="profile-danger" className="settings-card__title">
                Danger zone
              </h2>
              <p>
                <strong>Delete account</strong> permanently removes all of your photos, files,
                albums, share links, embeddings, and activity history. This cannot be undone.
              </p>
              <Link href="/settings/security">Go to the delete flow</Link>
            </section>
          </>
        )}
      </ResourceView>
    </SettingsFrame>
  );
}

// Enter in the number and code boxes must not save the whole profile.
function keepEnterInside(event: KeyboardEvent) {
  if (event.key === 'Enter' && event.target instanceof HTMLInputElement) event.preventDefault();
}

function PersonalInfoCard({
  profile,
  onSaved,
  onNumberVerified,
}: {
  profile: UserProfile;
  onSaved: (profile: UserProfile) => void;
  onNumberVerified: () => void;
}) {
  const ids = useId();
  const [form, setForm] = useState<ProfileForm>(() => formFromProfile(profile));
  const [nameError, setNameError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [outcome, setOutcome] = useState<{ ok: boolean; text: string } | null>(null);
  const goToLogin = useGoToLogin();
  const changed = isProfileChanged(form, profile);
  const edit = (change: Partial<ProfileForm>) => {
    setForm((previous) => ({ ...previous, ...change }));
  };

  const save = async (event: SyntheticEvent) => {
    event.preventDefault();
    if (saving || !changed) return;
    const refused = validateName(form.name);
    setNameError(refused);
    if (refused !== null) return;
    setSaving(true);
    setOutcome(null);
    try {
      const saved = await getServiceApi().auth.updateProfile(profileUpdateBody(form, profile));
      onSaved(saved);
      // The service stores numbers in its own form; the form follows it.
      edit({ phone: saved.phone ?? '' });
      setOutcome({ ok: true, text: 'Profile updated' });
      showToast('success', 'Profile updated');
    } catch (failure) {
      // A session that ended goes the way every screen goes: to "/login", and back here after.
      if (isAuthError(failure)) {
        goToLogin();
        return;
      }
      const text = errorText(failure, 'Update failed');
      setOutcome({ ok: false, text });
      showToast('error', text);
    } finally {
      setSaving(false);
    }
  };

  return (
    <section className="card settings-card" aria-labelledby={`${ids}-title`}>
      <h2 id={`${ids}-title`} className="settings-card__title">
        Personal info
      </h2>
      <div className="profile-identity">
        <Avatar name={profile.name} size="large" />
        <div>
          <p className="profile-identity__name">{profile.name}</p>
          <p className="settings-muted">{profile.email}</p>
          <div className="profile-identity__badges">
            <span className="settings-badge">{profile.role}</span>
            {profile.emailVerified ? (
              <span className="settings-badge settings-badge--success">Verified</span>
            ) : (
              <span className="settings-badge settings-badge--warning">Unverified</span>
            )}
          </div>
        </div>
      </div>

      <form className="settings-form" noValidate onSubmit={(event) => void save(event)}>
        <div className="settings-field">
          <label htmlFor={`${ids}-name`} className="settings-field__label">
            Name
          </label>
          <input
            id={`${ids}-name`}
            className="input"
            autoComplete="name"
            required
            value={form.name}
            aria-invalid={nameError !== null}
            aria-describedby={nameError === null ? undefined : `${ids}-name-error`}
            onChange={(event) => {
              edit({ name: event.target.value });
            }}
          />
          {nameError === null ? null : (
            <p id={`${ids}-name-error`} className="settings-field__error" role="alert">
              {nameError}
            </p>
          )}
        </div>
        <div className="settings-field">
          <label htmlFor={`${ids}-email`} className="settings-field__label">
            Email
          </label>
          <input
            id={`${ids}-email`}
            className="input"
            type="email"
            readOnly
            value={profile.email}
            aria-describedby={`${ids}-email-note`}
          />
          <p id={`${ids}-email-note`} className="settings-muted">
            Email changes are coming soon.
          </p>
        </div>

        <div onKeyDown={keepEnterInside}>
          <AccountProfileFields
            variant="full"
            accountType={form.accountType}
            onAccountTypeChange={(accountType) => {
              edit({ accountType });
            }}
            profession={form.profession}
            onProfessionChange={(profession) => {
              edit({ profession });
            }}
            disabled={saving}
            mobile={{
              phone: form.phone,
              onPhoneChange: (phone) => {
                edit({ phone });
              },
              savedPhone: profile.phone,
              phoneVerified: profile.phoneVerified,
              phoneVerifiedChannel: profile.phoneVerifiedChannel,
              onVerified: onNumberVerified,
            }}
          />
        </div>

        {outcome === null ? null : (
          <p
            className={outcome.ok ? 'settings-success' : 'settings-error'}
            role={outcome.ok ? 'status' : 'alert'}
          >
            {outcome.text}
          </p>
        )}
        <div className="settings-actions">
          <button type="submit" className="button button--primary" disabled={!changed || saving}>
            {saving ? 'Saving…' : 'Save changes'}
          </button>
        </div>
      </form>
    </section>
  );
}

function AccountCard({ createdAt }: { createdAt: string }) {
  const nav = useNavigation();
  const [confirming, setConfirming] = useState(false);
  const since = new Date(createdAt);
  return (
    <section className="card settings-card" aria-labelledby="profile-account">
      <h2 id="profile-account" className="settings-card__title">
        Account
      </h2>
      {Number.isNaN(since.getTime()) ? null : <p>Member since {since.toLocaleDateString()}.</p>}
      <div className="settings-actions">
        <button
          type="button"
          className="button"
          onClick={() => {
            setConfirming(true);
          }}
        >
          Sign out of this session
        </button>
      </div>
      <ConfirmDialog
        isOpen={confirming}
        title="Sign out of this session?"
        message="You will be signed out on this device and need to sign in again."
        confirmLabel="Sign out"
        destructive
        onConfirm={() => {
          setConfirming(false);
          void signOut().then(() => {
            nav.push('/login');
          });
        }}
        onCancel={() => {
          setConfirming(false);
        }}
      />
    </section>
  );
}
