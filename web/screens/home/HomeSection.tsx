// The frame every home section shares: kicker, title, line, the "View all"
// link and an optional plus button; and the failure line with "Retry".
import type { ReactNode } from 'react';
import { errorText, Icons, Link } from '../../core';

export interface HomeSectionProps {
  id: string;
  kicker?: string;
  title: string;
  line?: string;
  viewAll?: string;
  create?: { label: string; href: string };
  children: ReactNode;
}

export function HomeSection({
  id,
  kicker,
  title,
  line,
  viewAll,
  create,
  children,
}: HomeSectionProps) {
  return (
    <section className="home-section" aria-labelledby={id}>
      <header className="home-section__head">
        <div>
          {kicker === undefined ? null : <p className="home-kicker">{kicker}</p>}
          <h2 id={id} className="home-section__title">
            {title}
          </h2>
          {line === undefined ? null : <p className="home-section__line">{line}</p>}
        </div>
        <div className="home-section__actions">
          {viewAll === undefined ? null : (
            <Link href={viewAll} className="home-view-all">
              View all
            </Link>
          )}
          {create === undefined ? null : (
            <Link href={create.href} className="icon-button home-plus" aria-label={create.label}>
              <Icons.plus size={18} />
            </Link>
          )}
        </div>
      </header>
      {children}
    </section>
  );
}

export function SectionFailure({
  error,
  fallback,
  onRetry,
}: {
  error: unknown;
  fallback: string;
  onRetry: () => void;
}) {
  return (
    <div className="home-failure" role="alert">
      <span>{errorText(error, fallback)}</span>
      <button type="button" className="button" onClick={onRetry}>
        Retry
      </button>
    </div>
  );
}
