// The signed-in account's profile as the verification screens read it on
// arrival: loading, ready, or failed (which includes "nobody is signed in").
import { useEffect, useState } from 'react';
import { getServiceApi, type UserProfile } from '../../core';

export type AccountProfileState =
  | { status: 'loading' }
  | { status: 'ready'; profile: UserProfile }
  | { status: 'error'; error: unknown };

export function useAccountProfile(): AccountProfileState {
  const [state, setState] = useState<AccountProfileState>({ status: 'loading' });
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
