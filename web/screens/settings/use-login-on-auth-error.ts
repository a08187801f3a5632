// A screen whose data the service refuses for want of a session leaves for "/login".
import { useEffect } from 'react';
import { isAuthError, useNavigation } from '../../core';
import type { ResourceState } from './use-resource';

export function useLoginOnAuthError(state: ResourceState<unknown>): void {
  const nav = useNavigation();
  const refused = state.status === 'error' && isAuthError(state.error);
  useEffect(() => {
    if (refused) nav.replace('/login');
  }, [refused, nav]);
}
