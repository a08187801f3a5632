// The three sections of the events list, in their order; empty ones are left out.
import type { EventSummary } from './event-record';

export interface EventSection {
  title: 'Upcoming' | 'Past' | 'No dates set';
  events: EventSummary[];
}

export function eventSections(events: readonly EventSummary[]): EventSection[] {
  const upcoming = events.filter((e) => e.isUpcoming);
  const past = events.filter((e) => !e.isUpcoming && e.startsAt !== null);
  const undated = events.filter((e) => !e.isUpcoming && e.startsAt === null);
  const sections: EventSection[] = [
    { title: 'Upcoming', events: upcoming },
    { title: 'Past', events: past },
    { title: 'No dates set', events: undated },
  ];
  return sections.filter((s) => s.events.length > 0);
}
