// The signed-in devices of the account (GET "/auth/sessions"), as one resource.
import { getServiceApi, useResource, type Resource } from '../../core';

export interface SessionRecord {
  id: string;
  /** The user-agent sent at sign-in. */
  deviceName: string | null;
  deviceFingerprint: string | null;
  ipAddress: string | null;
  createdAt: string;
  expiresAt: string;
  isCurrent: boolean;
}

async function loadSessions(): Promise<SessionRecord[]> {
  const answer = await getServiceApi().sessions.list<{ sessions?: unknown }>();
  return Array.isArray(answer.sessions) ? (answer.sessions as SessionRecord[]) : [];
}

export function useSessions(): Resource<SessionRecord[]> {
  return useResource('', loadSessions);
}
