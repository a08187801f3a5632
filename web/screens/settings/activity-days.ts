// Day groups of the activity list: labels counted between local midnights, and
// runs of rows that share a label, in the order the rows arrived.
import type { ActivityRecord } from './use-activity';

const DAY_MS = 24 * 60 * 60 * 1000;

function localMidnight(date: Date): number {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
}

export function dayLabel(timestamp: string, now: Date): string {
  const then = new Date(timestamp);
  if (Number.isNaN(then.getTime())) return '';
  // Rounded, because a day across a clock change is 23 or 25 hours long.
  const days = Math.round((localMidnight(now) - localMidnight(then)) / DAY_MS);
  if (days <= 0) return 'Today';
  if (days === 1) return 'Yesterday';
  if (days < 7) return `${String(days)} days ago`;
  return then.toLocaleDateString(undefined, { day: 'numeric', month: 'short', year: 'numeric' });
}

export interface DayGroup<T> {
  label: string;
  rows: T[];
}

export function groupByDay<T extends Pick<ActivityRecord, 'createdAt'>>(
  rows: readonly T[],
  now: Date,
): DayGroup<T>[] {
  const groups: DayGroup<T>[] = [];
  for (const row of rows) {
    const label = dayLabel(row.createdAt, now);
    const last = groups.at(-1);
    if (last?.label === label) last.rows.push(row);
    else groups.push({ label, rows: [row] });
  }
  return groups;
}
