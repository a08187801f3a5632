// "/complete-profile": asks an existing account what it mainly uses Lumeno
// for, before face enrolment; leaves at once when there is nothing to ask.
import { useEffect, useState } from 'react';
import {
  getServiceApi,
  useBusyAction,
  useNavigation,
  useProfile,
  useQueryParams,
  type UserProfile,
} from '../../core';
import {
  AccountProfileFields,
  asAccountType,
  asProfession,
  type AccountType,
  type Profession,
} from './account-profile-fields';
import { afterSignIn, nextQuery, sanitizeNext } from './auth-redirect';
import { AuthShell } from './auth-shell';
import { hasAnsweredUse } from './onboarding';

/** Where the screen sends a profile it has nothing to ask, or null to ask. */
export function completeProfileExit(profile: UserProfile, next: string | null): string | null {
  if (!profile.emailVerified) return '/verify-email';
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
  const { isBusy: busy, error, run } = useBusyAction<'save'>();
  const faceEnroll = `/face-enroll${nextQuery(next)}`;

  // On success the busy state stays on while the screen is left.
  const save = async () => {
    if (accountType === null) return;
    await run(
      'save',
      'Could not save your answer. You can skip and add it later in Settings.',
      async () => {
        await getServiceApi().auth.updateProfile(
          profession === null ? { accountType } : { accountType, profession },
        );
        nav.push(faceEnroll);
      },
      { staysBusy: true },
    );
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
  const { state } = useProfile();
  const exit =
    state.status === 'error'
      ? '/login'
      : state.status === 'ready'
        ? completeProfileExit(state.data, next)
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
        <CompleteProfileForm profile={state.data} next={next} />
      ) : (
        <p className="auth-hint" role="status">
          Loading…
        </p>
      )}
    </AuthShell>
  );
}
