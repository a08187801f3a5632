// Relative-time and photo-count texts.
import { describe, expect, it } from 'vitest';
import { localDateTime, photoCountText, relativeTime, timeAgo } from './relative-time';

const NOW = new Date('2025-03-20T12:00:00Z');
const ago = (seconds: number) => new Date(NOW.getTime() - seconds * 1000).toISOString();
const MIN = 60;
const HOUR = 3600;
const DAY = 86400;

describe('relativeTime', () => {
  it.each([
    [44, 'just now'],
    [-600, 'just now'],
    [45, '0m ago'],
    [59 * MIN + 59, '59m ago'],
    [HOUR, '1h ago'],
    [23 * HOUR, '23h ago'],
    [24 * HOUR, 'yesterday'],
    [47 * HOUR, 'yesterday'],
    [2 * DAY, '2d ago'],
    [6 * DAY + 23 * HOUR, '6d ago'],
  ])('%i seconds ago → %s', (seconds, text) => {
    expect(relativeTime(ago(seconds), NOW)).toBe(text);
  });

  it('shows the short date from 7 days on, and nothing for an unparsable timestamp', () => {
    const then = new Date('2025-03-04T12:00:00Z');
    expect(relativeTime(then.toISOString(), NOW)).toBe(
      then.toLocaleDateString(undefined, { month: 'short', day: 'numeric' }),
    );
    expect(relativeTime('not a date', NOW)).toBe('');
  });
});

describe('photoCountText', () => {
  it.each([
    [0, '0 photos'],
    [1, '1 photo'],
    [2, '2 photos'],
  ])('%i → %s', (n, text) => {
    expect(photoCountText(n)).toBe(text);
  });
});

describe('timeAgo (sessions and activity)', () => {
  const now = NOW.getTime();
  it.each([
    [59, 'just now'],
    [60, '1m ago'],
    [23 * HOUR, '23h ago'],
    [DAY, '1d ago'],
    [29 * DAY, '29d ago'],
  ])('%i seconds ago → %s', (seconds, text) => {
    expect(timeAgo(ago(seconds), now, 'date')).toBe(text);
  });

  it('shows the local date (and time) from 30 days on, and nothing for an unparsable timestamp', () => {
    const then = ago(30 * DAY);
    expect(timeAgo(then, now, 'date')).toBe(new Date(then).toLocaleDateString());
    expect(timeAgo(then, now, 'date-time')).toBe(new Date(then).toLocaleString());
    expect(timeAgo('not a date', now, 'date')).toBe('');
    expect(localDateTime('not a date')).toBe('');
  });
});
