// Thumbnail addresses on the public event page (POST "/e/{slug}/thumbnail-urls"):
// a plain request to the API base URL outside the API client, cookies
// included, reading the service's envelope itself.
import { apiBaseUrl } from '../../core';
import { accessHeaders, segment } from './link-access';

export interface ThumbnailAnswer {
  id: string;
  url: string | null;
  /** The large preview of the same file, for the photo viewer and the event's cover. */
  previewUrl?: string | null;
}

export type ThumbnailRequest = (
  ids: readonly string[],
  pin: string | null,
) => Promise<ThumbnailAnswer[]>;

interface Envelope {
  success?: unknown;
  data?: unknown;
  error?: { message?: unknown };
}

export async function publicThumbnailUrls(
  slug: string,
  ids: readonly string[],
  pin: string | null,
  grant: string | null,
): Promise<ThumbnailAnswer[]> {
  const response = await fetch(`${apiBaseUrl()}/e/${segment(slug)}/thumbnail-urls`, {
    method: 'POST',
    credentials: 'include',
    headers: {
      Accept: 'application/json',
      'Content-Type': 'application/json',
      ...accessHeaders(grant, pin),
    },
    body: JSON.stringify({ ids }),
  });
  let envelope: Envelope | null = null;
  try {
    envelope = (await response.json()) as Envelope | null;
  } catch {
    envelope = null;
  }
  if (envelope?.success !== true) {
    const message = envelope?.error?.message;
    throw new Error(
      typeof message === 'string' && message !== ''
        ? message
        : `Could not load previews (${String(response.status)})`,
    );
  }
  return Array.isArray(envelope.data) ? (envelope.data as ThumbnailAnswer[]) : [];
}
