// The contact record: e-mail addresses by role, with the program's defaults and
// the service's own record laid over them.
import { apiBaseUrl } from '../config';

export type ContactRecord = Readonly<Record<string, string>> & { support: string };

// The build's support address (VITE_LUMENO_SUPPORT_EMAIL); empty when the build names none, and
// the screens then point to the web site's contact page rather than to a made-up address.
export const DEFAULT_CONTACTS: ContactRecord = {
  support: import.meta.env.VITE_LUMENO_SUPPORT_EMAIL ?? '',
};

/** Where "contact support" leads: the support address, or the web site's contact page. */
export function supportHref(support: string): string {
  return support === '' ? '/contact' : `mailto:${support}`;
}

/** The service's addresses over the defaults; any failure keeps the defaults, silently. */
export async function fetchContactEmails(): Promise<ContactRecord> {
  try {
    // Deliberately the page's own fetch: a public endpoint, no token, no refresh.
    const response = await fetch(`${apiBaseUrl()}/settings/contact-emails`);
    if (!response.ok) {
      // An unread body keeps the request open until the connection closes.
      await response.body?.cancel();
      return DEFAULT_CONTACTS;
    }
    const body = (await response.json()) as { data?: unknown } | null;
    const data = body?.data;
    if (typeof data !== 'object' || data === null || Array.isArray(data)) return DEFAULT_CONTACTS;
    return { ...DEFAULT_CONTACTS, ...(data as Record<string, string>) };
  } catch {
    return DEFAULT_CONTACTS;
  }
}
