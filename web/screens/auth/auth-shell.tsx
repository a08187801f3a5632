// The frame of every authentication screen: brand header with an optional
// note and link, the form column (pill, title, subtitle, content) and the side
// panel with the script line, a picture and the three value lines.
import type { ReactNode } from 'react';
import { Link, PRODUCT_NAME } from '../../core';
import { Collage, PhoneIllustration } from './auth-artwork';
import './auth.css';

export type AuthPicture = 'collage' | 'phone';

export interface AuthShellProps {
  pill?: ReactNode;
  title: ReactNode;
  subtitle?: ReactNode;
  script?: string;
  picture?: AuthPicture;
  headerNote?: string;
  headerLink?: { label: string; href: string };
  /** The wide form column (face enrolment). */
  wide?: boolean;
  children?: ReactNode;
}

const VALUE_LINES = [
  ['Capture', 'Beautiful moments, from every angle.'],
  ['Organise', 'Find and manage your photos and videos with ease.'],
  ['Share', 'Keep your memories close, always.'],
] as const;

export function AuthShell({
  pill,
  title,
  subtitle,
  script,
  picture = 'collage',
  headerNote,
  headerLink,
  wide = false,
  children,
}: AuthShellProps) {
  return (
    <div className="auth-shell">
      <div className="auth-shell__main">
        <header className="auth-header">
          <Link href="/" className="brand" aria-label={`${PRODUCT_NAME}, home`}>
            <img src="/brand/lumeno-icon.png" alt="" width={28} height={28} />
            <span className="brand__name">{PRODUCT_NAME}</span>
          </Link>
          {headerLink === undefined && headerNote === undefined ? null : (
            <p className="auth-header__note">
              {headerNote}{' '}
              {headerLink === undefined ? null : (
                <Link href={headerLink.href}>{headerLink.label}</Link>
              )}
            </p>
          )}
        </header>
        <main className={wide ? 'auth-form auth-form--wide' : 'auth-form'}>
          {pill === undefined ? null : <p className="auth-pill">{pill}</p>}
          <h1 className="auth-title">{title}</h1>
          {subtitle === undefined ? null : <p className="auth-subtitle">{subtitle}</p>}
          <div className="auth-content">{children}</div>
        </main>
      </div>
      <aside className="auth-panel" aria-label={`Why ${PRODUCT_NAME}`}>
        {script === undefined ? null : <p className="auth-panel__script">{script}</p>}
        <div className="auth-panel__picture">
          {picture === 'phone' ? <PhoneIllustration /> : <Collage />}
        </div>
        <ul className="auth-panel__values">
          {VALUE_LINES.map(([head, line]) => (
            <li key={head}>
              <strong>{head}</strong>
              <span>{line}</span>
            </li>
          ))}
        </ul>
      </aside>
    </div>
  );
}
