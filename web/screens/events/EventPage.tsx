// "/events/:id": one event with its details, albums, album rule defaults and
// guest links, and its deletion. The screen reloads after every change.
import { useState } from 'react';
import {
  ApiError,
  ConfirmDialog,
  EmptyState,
  errorCode,
  getServiceApi,
  isAuthError,
  Link,
  PageHeader,
  relativeTime,
  showToast,
  useLoginOnAuthError,
  useNavigation,
  useNow,
  useRouteParams,
} from '../../core';
import { copyLink } from './copy-link';
import { EventAlbumsPanel } from './EventAlbumsPanel';
import { EventLinksPanel } from './EventLinksPanel';
import { isLive, type EventDetail, type EventLink } from './event-record';
import { countsText, dateRangeText, plural } from './event-format';
import { EventMarks } from './event-marks';
import { eventTheme, themeBackground } from './event-theme';
import { toastFailure } from './failure-toast';
import { absoluteLinkAddress } from './link-text';
import { LoadFailure } from './LoadFailure';
import { normalDefaults } from './rule-defaults';
import { RuleDefaultsPanel } from './RuleDefaultsPanel';
import { useCoverThumbnails } from './use-cover-thumbnails';
import { useEventDetail, useEventLinks } from './use-event';
import './events.css';

export function EventPage() {
  const id = useRouteParams().id ?? '';
  const detail = useEventDetail(id);
  const links = useEventLinks(id);
  useLoginOnAuthError(detail.state);

  const reloadAll = () => {
    detail.reload();
    links.reload();
  };

  const { state } = detail;
  if (state.status === 'loading' || (state.status === 'error' && isAuthError(state.error))) {
    return (
      <div className="event-page">
        <PageHeader title="Event" backHref="/events" backLabel="Events" />
        <p className="event-muted" role="status">
          Loading event...
        </p>
      </div>
    );
  }
  if (state.status === 'error') {
    return (
      <div className="event-page">
        <PageHeader title="Event" backHref="/events" backLabel="Events" />
        {state.error instanceof ApiError && state.error.status === 404 ? (
          <EmptyState
            title="Event not found"
            description="This event does not exist, or it belongs to another account."
            action={
              <Link href="/events" className="button">
                Back to events
              </Link>
            }
          />
        ) : (
          <LoadFailure
            error={state.error}
            fallback="Could not load this event."
            onRetry={detail.reload}
          />
        )}
      </div>
    );
  }
  const linkList = links.state.status === 'ready' ? links.state.data : [];
  return (
    <EventScreen detail={state.data} links={links} linkList={linkList} onChanged={reloadAll} />
  );
}

function EventScreen({
  detail,
  links,
  linkList,
  onChanged,
}: {
  detail: EventDetail;
  links: ReturnType<typeof useEventLinks>;
  linkList: readonly EventLink[];
  onChanged: () => void;
}) {
  const { event, albums } = detail;
  const now = useNow();
  const covers = useCoverThumbnails([event.coverFileId, ...albums.map((a) => a.coverFileId)]);
  const liveLinks = linkList.filter(isLive);
  const firstLive = liveLinks[0];
  const liveAddress = firstLive === undefined ? null : absoluteLinkAddress(firstLive.url);
  const defaults = normalDefaults(detail.ruleDefaults);
  const blocked =
    albums.length > 0
      ? `Remove or delete the ${plural(albums.length, 'album', 'albums')} first`
      : null;

  const coverId =
    event.coverFileId ?? albums.find((a) => a.coverFileId !== null)?.coverFileId ?? null;
  const coverUrl = coverId === null ? undefined : covers.get(coverId);
  const dates = dateRangeText(event.startsAt, event.endsAt);

  return (
    <div className="event-page">
      <PageHeader
        title={event.name}
        subtitle={countsText(albums.length, liveLinks.length)}
        backHref="/events"
        backLabel="Events"
        actions={
          <>
            {liveAddress === null ? null : (
              <button type="button" className="button" onClick={() => void copyLink(liveAddress)}>
                <EventMarks.copy size={16} />
                Copy link
              </button>
            )}
            <DeleteEventButton eventId={event.id} blockedBy={blocked} />
          </>
        }
      />

      <section className="card event-panel event-details" aria-label="Details">
        <div
          className="event-details__cover"
          style={{ background: themeBackground(eventTheme(event.id)) }}
        >
          {coverUrl === undefined ? null : <img src={coverUrl} alt="" />}
        </div>
        <div className="event-details__text">
          {event.description === null || event.description === '' ? null : (
            <p>{event.description}</p>
          )}
          <dl className="event-facts">
            <dt>When</dt>
            <dd>{dates === '' ? 'No dates set' : dates}</dd>
            {event.location === null || event.location === '' ? null : (
              <>
                <dt>Location</dt>
                <dd>{event.location}</dd>
              </>
            )}
            {event.eventType === null || event.eventType === '' ? null : (
              <>
                <dt>Type</dt>
                <dd>{event.eventType}</dd>
              </>
            )}
          </dl>
          <p className="event-muted">Updated {relativeTime(event.updatedAt, now)}</p>
        </div>
      </section>

      <EventAlbumsPanel
        eventId={event.id}
        albums={albums}
        covers={covers}
        liveAddress={liveAddress}
        onChanged={onChanged}
      />
      <RuleDefaultsPanel
        key={JSON.stringify(defaults)}
        eventId={event.id}
        loaded={defaults}
        onSaved={onChanged}
      />
      <EventLinksPanel eventId={event.id} albums={albums} links={links} onChanged={onChanged} />

      <section className="card event-panel event-danger" aria-labelledby="event-delete-title">
        <h2 id="event-delete-title" className="event-panel__title">
          Delete event
        </h2>
        <p className="event-muted">
          {blocked === null
            ? 'Albums and photos stay in your library. Only the event and its links are deleted.'
            : `${blocked}.`}
        </p>
        <DeleteEventButton eventId={event.id} blockedBy={blocked} />
      </section>

      {liveLinks.length > 0 && albums.length === 0 ? (
        <p className="event-muted">
          This event has a live link but no albums yet, so it shows an empty page until you add
          some.
        </p>
      ) : null}
    </div>
  );
}

function DeleteEventButton({ eventId, blockedBy }: { eventId: string; blockedBy: string | null }) {
  const nav = useNavigation();
  const [asking, setAsking] = useState(false);
  const [deleting, setDeleting] = useState(false);

  const remove = async () => {
    if (deleting) return;
    setDeleting(true);
    try {
      await getServiceApi().events.delete(eventId);
      setAsking(false);
      showToast('success', 'Event deleted', 'Albums and photos stay in your library.');
      nav.push('/events');
    } catch (failure) {
      setAsking(false);
      setDeleting(false);
      if (errorCode(failure) === 'EVENT_NOT_EMPTY') {
        showToast(
          'error',
          'Could not delete the event',
          'Remove or delete the albums in this event first.',
        );
      } else {
        toastFailure('Could not delete the event', failure);
      }
    }
  };

  return (
    <>
      <button
        type="button"
        className="button button--danger"
        disabled={blockedBy !== null}
        title={blockedBy ?? undefined}
        onClick={() => {
          setAsking(true);
        }}
      >
        Delete event
      </button>
      <ConfirmDialog
        isOpen={asking}
        title="Delete event?"
        message="Albums and photos stay in your library."
        confirmLabel={deleting ? 'Deleting...' : 'Delete event'}
        destructive
        onCancel={() => {
          if (!deleting) setAsking(false);
        }}
        onConfirm={() => void remove()}
      />
    </>
  );
}
