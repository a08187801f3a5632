// "/events": the caller's events in three sections, searchable by name, with
// the "New event" dialog.
import { useEffect, useState } from 'react';
import {
  EmptyState,
  Icons,
  isAuthError,
  PageHeader,
  PhotoGridSkeleton,
  SearchBox,
  showToast,
  useLoginOnAuthError,
  useNavigation,
  useNow,
} from '../../core';
import { EventCard } from './EventCard';
import type { EventSummary } from './event-record';
import { eventSections } from './event-sections';
import { LoadFailure } from './LoadFailure';
import { NewEventDialog } from './NewEventDialog';
import { useCoverThumbnails } from './use-cover-thumbnails';
import { useEvents } from './use-events';
import './events.css';

export const SEARCH_DELAY_MS = 300;

export function EventsPage() {
  const nav = useNavigation();
  const [text, setText] = useState('');
  const [query, setQuery] = useState('');
  const [creating, setCreating] = useState(false);
  const events = useEvents(query);
  useLoginOnAuthError(events.state);

  useEffect(() => {
    const timer = setTimeout(() => {
      setQuery(text.trim());
    }, SEARCH_DELAY_MS);
    return () => {
      clearTimeout(timer);
    };
  }, [text]);

  const newEvent = (
    <button
      type="button"
      className="button button--primary"
      onClick={() => {
        setCreating(true);
      }}
    >
      <Icons.plus size={16} />
      New event
    </button>
  );

  const { state } = events;
  let body;
  if (state.status === 'loading' || (state.status === 'error' && isAuthError(state.error))) {
    body = <PhotoGridSkeleton count={6} variant="albums" />;
  } else if (state.status === 'error') {
    body = (
      <LoadFailure
        error={state.error}
        fallback="Could not load your events."
        onRetry={events.reload}
      />
    );
  } else if (state.data.length === 0) {
    body =
      query === '' ? (
        <EmptyState
          icon={<Icons.calendar size={32} />}
          title="No events yet"
          description="An event gathers albums from one shoot, wedding or trip, then shares them together."
          action={
            <button
              type="button"
              className="button button--primary"
              onClick={() => {
                setCreating(true);
              }}
            >
              Create your first event
            </button>
          }
        />
      ) : (
        <EmptyState
          icon={<Icons.search size={32} />}
          title="No events match your search"
          description={`Nothing found for "${query}". Try a different name, or clear the search to see everything.`}
          action={
            <button
              type="button"
              className="button"
              onClick={() => {
                setText('');
                setQuery('');
              }}
            >
              Clear search
            </button>
          }
        />
      );
  } else {
    body = <EventSections events={state.data} />;
  }

  return (
    <div className="events-page">
      <PageHeader
        title="Events"
        subtitle="Group albums from one occasion and share them with a single link."
        actions={
          <>
            <SearchBox
              className="events-search"
              value={text}
              onChange={setText}
              onSubmit={(value) => {
                setQuery(value);
              }}
              placeholder="Search events"
            />
            {newEvent}
          </>
        }
      />
      {body}
      <NewEventDialog
        isOpen={creating}
        onClose={() => {
          setCreating(false);
        }}
        onCreated={(event) => {
          setCreating(false);
          showToast('success', 'Event created');
          nav.push(`/events/${event.id}`);
        }}
      />
    </div>
  );
}

function EventSections({ events }: { events: readonly EventSummary[] }) {
  const covers = useCoverThumbnails(events.map((e) => e.coverFileId));
  const now = useNow();
  return (
    <>
      {eventSections(events).map((section) => (
        <section key={section.title} className="events-section" aria-label={section.title}>
          <h2 className="events-section__title">
            {section.title} <span className="events-section__count">{section.events.length}</span>
          </h2>
          <div className="events-grid">
            {section.events.map((event) => (
              <EventCard
                key={event.id}
                event={event}
                coverUrl={event.coverFileId === null ? undefined : covers.get(event.coverFileId)}
                now={now}
              />
            ))}
          </div>
        </section>
      ))}
    </>
  );
}
