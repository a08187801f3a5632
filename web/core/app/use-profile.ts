// The signed-in user's profile as the frame needs it, with explicit states.
import { useEffect, useState } from 'react';
import { getServiceApi } from '../api/get-service-api';
import type { UserProfile } from '../api/service-api';

export type ProfileState =
  | { status: 'loading' }
  | { status: 'ready'; profile: UserProfile }
  | { status: 'error'; error: unknown };

export function useProfile(): ProfileState {
  const [state, setState] = useState<ProfileState>({ status: 'loading' });
  useEffect(() => {
    let live = true;
    getServiceApi()
      .auth.profile()
      .then(
        (profile) => {
          if (live) setState({ status: 'ready', profile });
        },
        (error: unknown) => {
          if (live) setState({ status: 'error', error });
        },
      );
    return () => {
      live = false;
    };
  }, []);
  return state;
}
