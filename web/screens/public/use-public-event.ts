// The public event page behind a guest link (GET "/e/{slug}"), read with the
// unlock grant the page holds, if any.
import { getServiceApi, useResource, type Resource } from '../../core';
import { accessOptions, segment } from './link-access';
import type { PublicEvent } from './public-record';

function loadPage(key: string): Promise<PublicEvent> {
  const [slug, grant] = JSON.parse(key) as [string, string];
  return getServiceApi().events.publicPage<PublicEvent>(segment(slug), accessOptions(grant));
}

export function usePublicEvent(slug: string, grant: string | null): Resource<PublicEvent> {
  return useResource(JSON.stringify([slug, grant ?? '']), loadPage);
}
