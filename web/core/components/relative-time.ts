// Short texts for "how long ago" and "how many photos", shared by every list.

const MINUTE = 60;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

export function relativeTime(
  timestamp: string | number | Date,
  now: Date | number = Date.now(),
): string {
  const then = new Date(timestamp).getTime();
  if (Number.isNaN(then)) return '';
  const elapsed = Math.floor((new Date(now).getTime() - then) / 1000);
  if (elapsed < 45) return 'just now';
  if (elapsed < HOUR) return `${String(Math.floor(elapsed / MINUTE))}m ago`;
  if (elapsed < DAY) return `${String(Math.floor(elapsed / HOUR))}h ago`;
  const days = Math.floor(elapsed / DAY);
  if (days === 1) return 'yesterday';
  if (days < 7) return `${String(days)}d ago`;
  return new Date(then).toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
}

export function photoCountText(count: number): string {
  return `${String(count)} ${count === 1 ? 'photo' : 'photos'}`;
}
