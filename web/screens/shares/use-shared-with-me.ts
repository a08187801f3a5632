// The albums other people shared with the caller (GET "/shared-with-me").
import { getServiceApi, useResource, type Resource } from '../../core';

export interface SharedEntry {
  id: string;
  type: string;
  name: string;
  /** The sharer; services that send an id here name the sharer in `sharedByName`. */
  sharedBy: string;
  sharedByName?: string | null;
  sharedAt: string;
  scope: string;
  pinRequired: boolean;
  role: string;
}

/** Newest share first; the service's default order, sent explicitly. */
export const SHARED_WITH_ME_SORT = 'sharedAt:desc';

async function loadShared(): Promise<SharedEntry[]> {
  const answer = await getServiceApi().sharing.sharedWithMe<SharedEntry[]>({
    type: 'album',
    sort: SHARED_WITH_ME_SORT,
  });
  return (Array.isArray(answer) ? answer : []).filter((entry) => entry.type === 'album');
}

export function useSharedWithMe(): Resource<SharedEntry[]> {
  return useResource('', loadShared);
}

export function sharerName(entry: SharedEntry): string {
  return typeof entry.sharedByName === 'string' && entry.sharedByName !== ''
    ? entry.sharedByName
    : entry.sharedBy;
}
