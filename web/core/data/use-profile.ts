// The signed-in account's profile record (GET "/users/me"), as one resource:
// the frame, the account screens and the onboarding screens all read it here.
import { useEffect } from 'react';
import { getServiceApi } from '../api/get-service-api';
import type { UserProfile } from '../api/service-api';
import { useResource, type Resource } from './use-resource';

function loadProfile(): Promise<UserProfile> {
  return getServiceApi().auth.profile();
}

const listeners = new Set<(profile: UserProfile) => void>();

/**
 * The service saved a new profile: every mounted reader (the frame's header
 * and user menu among them) shows it at once, without asking again.
 */
export function publishProfile(profile: UserProfile): void {
  for (const listener of listeners) listener(profile);
}

export function useProfile(): Resource<UserProfile> {
  const resource = useResource('', loadProfile);
  const { update } = resource;
  useEffect(() => {
    const listener = (profile: UserProfile) => {
      update(() => profile);
    };
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  }, [update]);
  return resource;
}
