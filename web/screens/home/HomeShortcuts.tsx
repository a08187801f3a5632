// The home screen's ways onward: the quick actions, the sharing panel and the
// closing band with its three steps.
import type { ReactNode } from 'react';
import { Icons, Link } from '../../core';

const QUICK_ACTIONS: readonly { title: string; line: string; href: string; icon: ReactNode }[] = [
  { title: 'Create Event', line: 'Start a new event', href: '/events', icon: <Icons.plus /> },
  {
    title: 'Create Album',
    line: 'Organise your media',
    href: '/photos/albums?new=1',
    icon: <Icons.albums />,
  },
  {
    title: 'View Events',
    line: 'Your upcoming and past',
    href: '/events',
    icon: <Icons.calendar />,
  },
  {
    title: 'Join Album',
    line: 'Access a shared album',
    // Where the album code a guest was given is typed.
    href: '/photos/shared?join=1',
    icon: <Icons.shared />,
  },
];

const STEPS: readonly { title: string; line: string; href: string }[] = [
  { title: 'Create Event', line: 'name it, then add albums', href: '/events' },
  { title: 'Add Albums', line: 'multiple allowed', href: '/photos/albums?new=1' },
  { title: 'Upload Photos & Videos', line: 'multiple allowed', href: '/photos/upload' },
];

export function QuickActions() {
  return (
    <section className="home-section" aria-labelledby="home-quick">
      <h2 id="home-quick" className="home-section__title">
        Quick Actions
      </h2>
      <div className="home-quick">
        {QUICK_ACTIONS.map((action) => (
          <Link key={action.title} href={action.href} className="home-quick__item">
            <span className="home-quick__icon" aria-hidden="true">
              {action.icon}
            </span>
            <span className="home-quick__text">
              <strong>{action.title}</strong>
              <span>{action.line}</span>
            </span>
          </Link>
        ))}
      </div>
    </section>
  );
}

export function SharePanel() {
  return (
    <section className="card home-panel home-panel--share" aria-labelledby="home-share">
      <h2 id="home-share" className="home-panel__title">
        Need to share an album?
      </h2>
      <p className="home-muted">
        Create a public or private album and share it with your guests, family or team.
      </p>
      <Link href="/photos/albums?new=1" className="button button--primary">
        Create Album
      </Link>
    </section>
  );
}

export function ClosingBand() {
  return (
    <section className="home-band" aria-labelledby="home-band">
      <div className="home-band__text">
        <h2 id="home-band">More ways to make your memories last</h2>
        <p>
          Create multiple albums, invite your guests and keep your event media beautifully
          organised.
        </p>
      </div>
      <ol className="home-band__steps">
        {STEPS.map((step) => (
          <li key={step.title}>
            <Link href={step.href} className="home-band__step">
              <strong>{step.title}</strong>
              <span>{step.line}</span>
            </Link>
          </li>
        ))}
      </ol>
      <Link href="/events" className="button home-band__start">
        Get Started
      </Link>
    </section>
  );
}
