// One event on the events list: the whole card links to the event screen.
import { Icons, Link, photoCountText, relativeTime } from '../../core';
import type { EventSummary } from './event-record';
import { dateRangeText, plural } from './event-format';
import { EventMarks } from './event-marks';
import { eventTheme, themeBackground } from './event-theme';

export interface EventCardProps {
  event: EventSummary;
  coverUrl: string | undefined;
  now: number;
}

export function EventCard({ event, coverUrl, now }: EventCardProps) {
  const albums = plural(event.albumCount, 'album', 'albums');
  const photos = photoCountText(event.photoCount);
  const dates = dateRangeText(event.startsAt, event.endsAt);
  return (
    <Link
      href={`/events/${event.id}`}
      className="event-card"
      aria-label={`${event.name}, ${albums}, ${photos}`}
    >
      <div
        className="event-card__cover"
        style={{ background: themeBackground(eventTheme(event.id)) }}
      >
        {coverUrl === undefined ? (
          <Icons.calendar className="event-card__mark" size={36} />
        ) : (
          <img src={coverUrl} alt="" loading="lazy" />
        )}
        {event.isUpcoming ? <span className="event-badge">Upcoming</span> : null}
      </div>
      <div className="event-card__body">
        <p className="event-card__name">{event.name}</p>
        <p className="event-card__line">
          {albums} · {photos}
        </p>
        {dates === '' ? null : <p className="event-card__line">{dates}</p>}
        <p className="event-card__foot">
          {event.linkCount > 0 ? (
            <span className="event-card__links">
              <EventMarks.link size={14} />
              {plural(event.linkCount, 'link', 'links')}
            </span>
          ) : null}
          <span>{relativeTime(event.updatedAt, now)}</span>
        </p>
      </div>
    </Link>
  );
}
