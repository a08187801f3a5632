// The frame's navigation model: sidebar sections, quick bar and their active
// rules.
import type { IconName } from './icons';

export interface NavItem {
  href: string;
  label: string;
  icon: IconName;
  accent?: 'events';
  available?: boolean;
  /** Active only on exactly href, or on href and everything under prefix. */
  match?: 'exact' | { prefix: string };
}

export interface NavSection {
  title: string;
  items: NavItem[];
}

const ADMIN_ITEM: NavItem = { href: '/admin', label: 'Admin', icon: 'shield' };

export function navSections(role: string | undefined): NavSection[] {
  const account: NavItem[] = [
    { href: '/settings/profile', label: 'Profile', icon: 'user' },
    { href: '/settings', label: 'Settings', icon: 'settings' },
  ];
  if (role === 'admin') account.push(ADMIN_ITEM);
  return [
    {
      title: 'Photos',
      items: [
        { href: '/photos', label: 'Home', icon: 'home', match: 'exact' },
        { href: '/events', label: 'Events', icon: 'calendar', accent: 'events' },
        {
          href: '/photos/albums',
          label: 'Albums',
          icon: 'albums',
          match: { prefix: '/photos/albums/' },
        },
        { href: '/photos/scan', label: 'People search', icon: 'scan' },
        { href: '/photos/shared', label: 'Shared with me', icon: 'shared' },
      ],
    },
    {
      title: 'App',
      items: [
        { href: '/photos/upload', label: 'Upload', icon: 'upload' },
        { href: '/photos/search', label: 'Search', icon: 'search' },
        { href: '/photos/all', label: 'All images', icon: 'images' },
        { href: '/photos/trash', label: 'Trash', icon: 'trash' },
        { href: '/notifications', label: 'Notifications', icon: 'bell', available: false },
      ],
    },
    { title: 'Account', items: account },
  ];
}

export function isNavItemActive(item: Pick<NavItem, 'href' | 'match'>, pathname: string): boolean {
  if (item.match === 'exact') return pathname === item.href;
  if (item.match !== undefined)
    return pathname === item.href || pathname.startsWith(item.match.prefix);
  return pathname === item.href || pathname.startsWith(`${item.href}/`);
}

export interface QuickItem {
  href: string;
  label: string;
  icon: IconName;
  isActive: (pathname: string) => boolean;
}

export const QUICK_BAR: readonly QuickItem[] = [
  { href: '/photos', label: 'Home', icon: 'home', isActive: (p) => p === '/photos' },
  {
    href: '/photos/albums',
    label: 'Albums',
    icon: 'albums',
    isActive: (p) => p === '/photos/albums' || p.startsWith('/photos/albums/'),
  },
  {
    href: '/photos/upload',
    label: 'Upload',
    icon: 'upload',
    isActive: (p) => p.startsWith('/photos/upload'),
  },
  {
    href: '/photos/search',
    label: 'Search',
    icon: 'search',
    isActive: (p) => p.startsWith('/photos/search'),
  },
  { href: '/settings', label: 'Account', icon: 'user', isActive: (p) => p.startsWith('/settings') },
];
