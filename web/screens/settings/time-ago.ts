// "How long ago" as the sessions table and the activity log show it: minutes,
// hours and days up to 30 days, then the local date (with or without the time).

const MINUTE = 60;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

export type LongAgo = 'date-time' | 'date';

export function localDateTime(timestamp: string): string {
  const then = new Date(timestamp);
  return Number.isNaN(then.getTime()) ? '' : then.toLocaleString();
}

export function timeAgo(timestamp: string, now: number, longAgo: LongAgo): string {
  const then = new Date(timestamp);
  if (Number.isNaN(then.getTime())) return '';
  const elapsed = Math.floor((now - then.getTime()) / 1000);
  if (elapsed < MINUTE) return 'just now';
  if (elapsed < HOUR) return `${String(Math.floor(elapsed / MINUTE))}m ago`;
  if (elapsed < DAY) return `${String(Math.floor(elapsed / HOUR))}h ago`;
  if (elapsed < 30 * DAY) return `${String(Math.floor(elapsed / DAY))}d ago`;
  return longAgo === 'date' ? then.toLocaleDateString() : then.toLocaleString();
}
