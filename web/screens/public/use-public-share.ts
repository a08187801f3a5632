// A share link's album as a guest sees it (GET "/shared/{token}"), read with
// the unlock grant the page holds, if any. An album code works in place of
// the link's token.
import { getServiceApi, useResource, type Resource } from '../../core';
import { accessOptions, segment } from './link-access';
import type { PublicShare } from './public-record';

function loadShare(key: string): Promise<PublicShare> {
  const [token, grant] = JSON.parse(key) as [string, string];
  return getServiceApi().sharing.metadata<PublicShare>(segment(token), accessOptions(grant));
}

export function usePublicShare(token: string, grant: string | null): Resource<PublicShare> {
  return useResource(JSON.stringify([token, grant ?? '']), loadShare);
}
