// The account's audit log (GET "/activity") for one filter, as one resource.
import { getServiceApi, useResource, type Resource } from '../../core';

export interface ActivityRecord {
  id: string;
  /** A dotted name such as "auth.login" or "album.create". */
  action: string;
  entityType: string;
  createdAt: string;
  ipAddress?: string | null;
  traceId?: string | null;
}

/** The filter's values as the service's `type` query key takes them. */
export type ActivityFilter = 'all' | 'auth' | 'file' | 'folder' | 'album' | 'share';

export const ACTIVITY_LIMIT = 100;

async function loadActivity(type: string): Promise<ActivityRecord[]> {
  const rows = await getServiceApi().activity.list({ type, limit: ACTIVITY_LIMIT });
  return Array.isArray(rows) ? (rows as ActivityRecord[]) : [];
}

export function useActivity(filter: ActivityFilter): Resource<ActivityRecord[]> {
  return useResource(filter, loadActivity);
}
