// The settings frame's side navigation: its links and when one is active.

export interface SettingsLink {
  href: string;
  label: string;
  description: string;
}

/** In display order; the hub shows the same five as cards. */
export const SETTINGS_LINKS: readonly SettingsLink[] = [
  { href: '/settings/profile', label: 'Profile', description: 'Name, email and profile picture' },
  {
    href: '/settings/security',
    label: 'Security',
    description: 'Password, email verification and account deletion',
  },
  {
    href: '/settings/sessions',
    label: 'Sessions',
    description: 'Devices signed in to your account',
  },
  { href: '/settings/activity', label: 'Activity', description: 'Recent actions on your account' },
  {
    href: '/settings/app',
    label: 'App settings',
    description: 'Appearance, legal, support and about',
  },
];

export function isSettingsLinkActive(href: string, pathname: string): boolean {
  return pathname === href || pathname.startsWith(`${href}/`);
}
