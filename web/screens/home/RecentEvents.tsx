// "Recent Events": the three latest events as event cards.
import { EmptyState, Icons, Link, useNow } from '../../core';
import { EventCard } from '../events/EventCard';
import { useCoverThumbnails } from '../events/use-cover-thumbnails';
import { HomeSection, SectionFailure } from './HomeSection';
import { useRecentEvents } from './use-home-data';
import '../events/events.css';

export function RecentEvents() {
  const events = useRecentEvents();
  const { state } = events;
  const now = useNow();
  const covers = useCoverThumbnails(
    state.status === 'ready' ? state.data.map((e) => e.coverFileId) : [],
  );
  return (
    <HomeSection
      id="home-events"
      kicker="Recent Events"
      title="Your latest events"
      line="View and manage your most recent events."
      viewAll="/events"
      create={{ label: 'Create a new event', href: '/events' }}
    >
      {state.status === 'loading' ? (
        <div className="home-card-grid home-card-grid--events" aria-hidden="true">
          {Array.from({ length: 3 }, (_, i) => (
            <div key={i} className="skeleton home-card-placeholder" />
          ))}
        </div>
      ) : state.status === 'error' ? (
        <SectionFailure
          error={state.error}
          fallback="Failed to load your events"
          onRetry={events.reload}
        />
      ) : state.data.length === 0 ? (
        <EmptyState
          icon={<Icons.calendar size={32} />}
          title="Your first event starts here."
          description="Create an event to group the albums from a wedding, a shoot or a party."
          action={
            <Link href="/events" className="button button--primary">
              Create Event
            </Link>
          }
        />
      ) : (
        <div className="home-card-grid home-card-grid--events">
          {state.data.slice(0, 3).map((event) => (
            <EventCard
              key={event.id}
              event={event}
              coverUrl={event.coverFileId === null ? undefined : covers.get(event.coverFileId)}
              now={now}
            />
          ))}
        </div>
      )}
    </HomeSection>
  );
}
