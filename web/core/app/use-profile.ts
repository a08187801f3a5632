// Moved: the profile hook lives in core/data/use-profile.ts and returns a
// Resource. This adapter keeps the earlier shape for code not yet moved over.
import type { UserProfile } from '../api/service-api';
import { useProfile as useProfileResource } from '../data/use-profile';

/** The earlier shape of the profile state. */
export type ProfileState =
  | { status: 'loading' }
  | { status: 'ready'; profile: UserProfile }
  | { status: 'error'; error: unknown };

/** @deprecated Use `useProfile` from web/core (a `Resource<UserProfile>`). */
export function useProfile(): ProfileState {
  const { state } = useProfileResource();
  return state.status === 'ready' ? { status: 'ready', profile: state.data } : state;
}
