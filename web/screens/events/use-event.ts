// One event (GET "/events/{id}") and its guest links (GET "/events/{id}/links"),
// two resources asked for together.
import { getServiceApi, useResource, type Resource } from '../../core';
import type { EventDetail, EventLink } from './event-record';

function loadEvent(id: string): Promise<EventDetail> {
  return getServiceApi().events.get<EventDetail>(id);
}

async function loadLinks(id: string): Promise<EventLink[]> {
  const answer = await getServiceApi().events.listLinks<{ links?: EventLink[] }>(id);
  return Array.isArray(answer.links) ? answer.links : [];
}

export function useEventDetail(id: string): Resource<EventDetail> {
  return useResource(id, loadEvent);
}

export function useEventLinks(id: string): Resource<EventLink[]> {
  return useResource(id, loadLinks);
}
