// "How long ago" and "how many photos", shared by every list. Two forms of
// the age: the short one of lists and cards ("yesterday", dates after a week)
// and the one of the sessions table and the activity log (days up to 30, then
// the local date, with or without the time).

const MINUTE = 60;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/** Whole seconds from `timestamp` to `now`, or null for a timestamp that does not parse. */
function elapsedSeconds(timestamp: string | number | Date, now: Date | number): number | null {
  const then = new Date(timestamp).getTime();
  if (Number.isNaN(then)) return null;
  return Math.floor((new Date(now).getTime() - then) / 1000);
}

/** Minutes and hours: "{n}m ago" under an hour, "{n}h ago" under a day, else null. */
function withinDay(elapsed: number): string | null {
  if (elapsed < HOUR) return `${String(Math.floor(elapsed / MINUTE))}m ago`;
  if (elapsed < DAY) return `${String(Math.floor(elapsed / HOUR))}h ago`;
  return null;
}

export function relativeTime(
  timestamp: string | number | Date,
  now: Date | number = Date.now(),
): string {
  const elapsed = elapsedSeconds(timestamp, now);
  if (elapsed === null) return '';
  if (elapsed < 45) return 'just now';
  const short = withinDay(elapsed);
  if (short !== null) return short;
  const days = Math.floor(elapsed / DAY);
  if (days === 1) return 'yesterday';
  if (days < 7) return `${String(days)}d ago`;
  return new Date(timestamp).toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
}

export type LongAgo = 'date-time' | 'date';

/** The local date and time of a timestamp (tooltips), or "" when it does not parse. */
export function localDateTime(timestamp: string): string {
  const then = new Date(timestamp);
  return Number.isNaN(then.getTime()) ? '' : then.toLocaleString();
}

/** The sessions table's and activity log's form: "just now" under a minute, days up to 30. */
export function timeAgo(timestamp: string, now: number, longAgo: LongAgo): string {
  const elapsed = elapsedSeconds(timestamp, now);
  if (elapsed === null) return '';
  if (elapsed < MINUTE) return 'just now';
  const short = withinDay(elapsed);
  if (short !== null) return short;
  if (elapsed < 30 * DAY) return `${String(Math.floor(elapsed / DAY))}d ago`;
  const then = new Date(timestamp);
  return longAgo === 'date' ? then.toLocaleDateString() : then.toLocaleString();
}

export function photoCountText(count: number): string {
  return `${String(count)} ${count === 1 ? 'photo' : 'photos'}`;
}
