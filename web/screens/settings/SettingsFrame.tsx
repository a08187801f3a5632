// The frame every account settings screen sits in: the side navigation and a
// content area headed by the "Account" kicker, the title and the subtitle.
import type { ReactNode } from 'react';
import { Icons, Link, PageHeader, usePathname } from '../../core';
import { isSettingsLinkActive, SETTINGS_LINKS } from './settings-nav';
import './settings.css';

const LINK_ICONS = {
  '/settings/profile': Icons.user,
  '/settings/security': Icons.shield,
  '/settings/sessions': Icons.laptop,
  '/settings/activity': Icons.bell,
  '/settings/app': Icons.settings,
} as const;

export function linkIcon(href: string) {
  return LINK_ICONS[href as keyof typeof LINK_ICONS];
}

export interface SettingsFrameProps {
  title: string;
  subtitle?: string;
  children: ReactNode;
}

export function SettingsFrame({ title, subtitle, children }: SettingsFrameProps) {
  const pathname = usePathname();
  return (
    <div className="settings-frame">
      <nav className="settings-nav" aria-label="Settings navigation">
        <p className="nav-section__title">Account</p>
        <ul className="nav-section__list">
          {SETTINGS_LINKS.map((link) => {
            const active = isSettingsLinkActive(link.href, pathname);
            const Icon = linkIcon(link.href);
            return (
              <li key={link.href}>
                <Link
                  href={link.href}
                  className={active ? 'nav-item nav-item--active' : 'nav-item'}
                  aria-current={active ? 'page' : undefined}
                >
                  <Icon size={18} />
                  <span>{link.label}</span>
                </Link>
              </li>
            );
          })}
        </ul>
      </nav>
      <div className="settings-content">
        <p className="settings-kicker">Account</p>
        <PageHeader title={title} subtitle={subtitle} />
        <div className="settings-page">{children}</div>
      </div>
    </div>
  );
}
