// The signed-in account's full profile record (GET "/users/me"), as one resource.
import { getServiceApi } from '../../core';
import { useResource, type Resource } from './use-resource';

export interface ProfileRecord {
  id: string;
  name: string;
  email: string;
  emailVerified: boolean;
  role: string;
  createdAt: string;
  accountType: string | null;
  profession: string | null;
  /** International form, or null. */
  phone: string | null;
  phoneVerified: boolean;
  /** The channel that proved the number, or null. */
  phoneVerifiedChannel: string | null;
  /** Absent on services that do not say. */
  hasPassword?: boolean;
}

function loadProfile(): Promise<ProfileRecord> {
  return getServiceApi().auth.profile<ProfileRecord>();
}

export function useProfileRecord(): Resource<ProfileRecord> {
  return useResource('', loadProfile);
}
