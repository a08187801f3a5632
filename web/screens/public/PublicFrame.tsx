// The frame of the pages guests open through a link, outside the app frame:
// the brand link, the page, and the footer naming who made the program.
import type { ReactNode } from 'react';
import { MAKER_SITE, PRODUCT_NAME } from '../../core';
import { EventMarks } from '../events/event-marks';
import './public.css';

export const MAKER_NAME = 'Quarndale';

export function PublicFrame({ children }: { children: ReactNode }) {
  return (
    <div className="public-page">
      <header className="public-page__top">
        <a className="brand" href={MAKER_SITE} target="_blank" rel="noopener noreferrer">
          <img src="/brand/lumeno-icon.png" alt="" width={28} height={28} />
          <span>{PRODUCT_NAME}</span>
        </a>
      </header>
      <main className="public-page__main">{children}</main>
      <footer className="public-page__footer">
        <span>
          Shared with you from {PRODUCT_NAME} by{' '}
          <a href={MAKER_SITE} target="_blank" rel="noopener noreferrer">
            {MAKER_NAME}
          </a>
        </span>
        <span className="public-page__protected">
          <EventMarks.lock size={14} /> Protected link
        </span>
      </footer>
    </div>
  );
}

/** The page's one message when the link leads nowhere. */
export function PublicNotice({ children }: { children: ReactNode }) {
  return (
    <div className="card public-notice" role="alert">
      {children}
    </div>
  );
}
