// "/complete-profile": asks an existing account what it mainly uses Lumeno
// for, before face enrolment; leaves at once when there is nothing to ask.
import { useEffect, useState } from 'react';
import { getServiceApi, useNavigation, useQueryParams, type UserProfile } from '../../core';
import {
  AccountProfileFields,
  asAccountType,
  asProfession,
  type AccountType,
  type Profession,
} from './account-profile-fields';
import { afterSignIn, nextQuery, sanitizeNext } from './auth-redirect';
import { AuthShell } from './auth-shell';
import { failureText } from './failure-text';
import { hasAnsweredUse } from './onboarding';
import { useProfile } from '../../core/app/use-profile';

/** Where the screen sends a profile it has nothing to ask, or null to ask. */
export function completeProfileExit(profile: UserProfile, next: string | null): string | null {
  if (profile.emailVerified !== true) return '/verify-email';
  if (profile.hasFace === true) return afterSignIn(next);
  if (hasAnsweredUse(profile)) return `/face-enroll${nextQuery(next)}`;
  return null;
}

function CompleteProfileForm({ profile, next }: { profile: UserProfile; next: string | null }) {
  const nav = useNavigation();
  const [accountType, setAccountType] = useState<AccountType | null>(
    asAccountType(profile.accountType),
  );
  const [profession, setProfession] = useState<Profession | null>(asProfession(profile.profession));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const faceEnroll = `/face-enroll${nextQuery(next)}`;

  const save = async () => {
    if (busy || accountType === null) return;
    setError(null);
    setBusy(true);
    try {
      await getServiceApi().auth.updateProfile(
        profession === null ? { accountType } : { accountType, profession },
      );
      nav.push(faceEnroll);
    } catch (thrown) {
      setError(
        failureText(
          thrown,
          'Could not save your answer. You can skip and add it later in Settings.',
        ),
      );
      setBusy(false);
    }
  };

  return (
    <form
      className="auth-step3"
      onSubmit={(event) => {
        event.preventDefault();
        void save();
      }}
    >
      <AccountProfileFields
        variant="compact"
        accountType={accountType}
        onAccountTypeChange={setAccountType}
        profession={profession}
        onProfessionChange={setProfession}
        disabled={busy}
      />
      {error === null ? null : (
        <p className="auth-error" role="alert">
          {error}
        </p>
      )}
      <button
        type="submit"
        className="button button--primary auth-submit"
        disabled={busy || accountType === null}
      >
        {busy ? <span className="spinner" aria-hidden="true" /> : null}
        {busy ? 'Saving…' : 'Continue'}
      </button>
      <button
        type="button"
        className="link-button auth-skip"
        disabled={busy}
        onClick={() => {
          nav.push(faceEnroll);
        }}
      >
        Skip for now
      </button>
    </form>
  );
}

export function CompleteProfilePage() {
  const nav = useNavigation();
  const next = sanitizeNext(useQueryParams().get('next'));
  const state = useProfile();
  const exit =
    state.status === 'error'
      ? '/login'
      : state.status === 'ready'
        ? completeProfileExit(state.profile, next)
        : null;

  useEffect(() => {
    if (exit !== null) nav.replace(exit);
  }, [exit, nav]);

  return (
    <AuthShell
      pill="One quick thing"
      title="What do you mainly use Lumeno for?"
      subtitle="Pick the one that fits best. You can change this any time in Settings."
      script="Almost done"
      picture="collage"
    >
      {state.status === 'ready' && exit === null ? (
        <CompleteProfileForm profile={state.profile} next={next} />
      ) : (
        <p className="auth-hint" role="status">
          Loading…
        </p>
      )}
    </AuthShell>
  );
}
