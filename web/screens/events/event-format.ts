// How events read: their dates (local medium date, local hour and two-digit
// minute), the short span of compact lists, and the album and link counts.

function parse(value: string | null | undefined): Date | null {
  if (value === null || value === undefined || value === '') return null;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

export function formatDate(date: Date): string {
  return date.toLocaleDateString(undefined, { year: 'numeric', month: 'short', day: 'numeric' });
}

export function formatTime(date: Date): string {
  return date.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' });
}

function sameLocalDay(a: Date, b: Date): boolean {
  return (
    a.getFullYear() === b.getFullYear() &&
    a.getMonth() === b.getMonth() &&
    a.getDate() === b.getDate()
  );
}

/** The dates of an event; "" when it has none. */
export function dateRangeText(startsAt: string | null, endsAt: string | null): string {
  const start = parse(startsAt);
  const end = parse(endsAt);
  if (end === null) return start === null ? '' : `${formatDate(start)}, ${formatTime(start)}`;
  if (start === null) return `Ends ${formatDate(end)}, ${formatTime(end)}`;
  if (sameLocalDay(start, end)) {
    return `${formatDate(start)}, ${formatTime(start)} to ${formatTime(end)}`;
  }
  return `${formatDate(start)} to ${formatDate(end)}`;
}

/** The start date, with the end date after a dash when it differs; "" without a start. */
export function shortSpanText(startsAt: string | null, endsAt: string | null): string {
  const start = parse(startsAt);
  if (start === null) return '';
  const end = parse(endsAt);
  const first = formatDate(start);
  if (end === null) return first;
  const last = formatDate(end);
  return last === first ? first : `${first} - ${last}`;
}

export function plural(count: number, one: string, many: string): string {
  return `${String(count)} ${count === 1 ? one : many}`;
}

export function countsText(albums: number, links: number): string {
  return `${plural(albums, 'album', 'albums')}, ${plural(links, 'link', 'links')}`;
}
