// "/login" and "/register" are for people without a session: someone who
// arrives signed in goes on to `next` (or the home) once the service confirms
// the session. Checked on arrival only, so a sign-up that starts its session
// halfway through stays on its steps.
import { useEffect, useEffectEvent } from 'react';
import { getServiceApi, hasAccessToken, useNavigation } from '../../core';
import { afterSignIn } from './auth-redirect';

export function useLeaveWhenSignedIn(next: string | null): void {
  const nav = useNavigation();
  const leave = useEffectEvent(() => {
    nav.replace(afterSignIn(next));
  });
  useEffect(() => {
    if (!hasAccessToken()) return;
    let live = true;
    getServiceApi()
      .auth.profile()
      .then(
        () => {
          if (live) leave();
        },
        // A refused or unreachable session: the screen stays, the user signs in.
        () => undefined,
      );
    return () => {
      live = false;
    };
  }, []);
}
