// A screen whose data the service refuses for want of a session leaves for
// "/login", which brings the user back here after signing in.
import { useEffect } from 'react';
import { isSessionRefusal } from '../api/errors';
import { useGoToLogin } from '../app/navigation';
import type { ResourceState } from './use-resource';

export function useLoginOnAuthError(state: ResourceState<unknown>): void {
  const goToLogin = useGoToLogin();
  const refused = state.status === 'error' && isSessionRefusal(state.error);
  useEffect(() => {
    if (refused) goToLogin();
  }, [refused, goToLogin]);
}
