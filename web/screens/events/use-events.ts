// The caller's events (GET "/events"), first 100, narrowed by a search text.
import { getServiceApi, useResource, type Resource } from '../../core';
import type { EventSummary } from './event-record';

export const EVENT_LIST_LIMIT = 100;

async function loadEvents(q: string): Promise<EventSummary[]> {
  const answer = await getServiceApi().events.list<{ events?: EventSummary[] }>({
    limit: EVENT_LIST_LIMIT,
    q,
  });
  return Array.isArray(answer.events) ? answer.events : [];
}

/** `q` is the trimmed search text; empty lists every event. */
export function useEvents(q: string): Resource<EventSummary[]> {
  return useResource(q, loadEvents);
}
