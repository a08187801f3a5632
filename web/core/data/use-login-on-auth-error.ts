// A screen whose data the service refuses for want of a session leaves for
// "/login", which brings the user back here after signing in.
import { useEffect } from 'react';
import { isAuthError } from '../api/errors';
import { useGoToLogin } from '../app/navigation';
import type { ResourceState } from './use-resource';

export function useLoginOnAuthError(state: ResourceState<unknown>): void {
  const goToLogin = useGoToLogin();
  const refused = state.status === 'error' && isAuthError(state.error);
  useEffect(() => {
    if (refused) goToLogin();
  }, [refused, goToLogin]);
}
