// The heading block at the top of a screen: optional back link, title,
// subtitle and actions.
import type { ReactNode } from 'react';
import { Icons } from '../app/icons';
import { Link } from '../app/Link';
import './page-header.css';

export interface PageHeaderProps {
  title: ReactNode;
  subtitle?: ReactNode;
  backHref?: string;
  backLabel?: string;
  actions?: ReactNode;
  size?: 'default' | 'small';
}

export function PageHeader({
  title,
  subtitle,
  backHref,
  backLabel = 'Back',
  actions,
  size = 'default',
}: PageHeaderProps) {
  return (
    <header className={`page-header page-header--${size}`}>
      <div className="page-header__text">
        {backHref === undefined ? null : (
          <Link href={backHref} className="page-header__back">
            <Icons.arrowLeft size={16} />
            <span>{backLabel}</span>
          </Link>
        )}
        <h1 className="page-header__title">{title}</h1>
        {subtitle === undefined ? null : <p className="page-header__subtitle">{subtitle}</p>}
      </div>
      {actions === undefined ? null : <div className="page-header__actions">{actions}</div>}
    </header>
  );
}
