// The activity list's rules: labels, tones, marks and detail of an action, the
// day groups in local time, and the search over loaded rows.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { dayLabel, groupByDay } from './activity-days';
import { activityDetail, activityLabel, activityMark, activityTone } from './activity-labels';
import { searchActivity } from './activity-search';

describe('activityLabel', () => {
  it.each([
    ['auth.login', 'Signed in'],
    ['auth.logout', 'Signed out'],
    ['auth.register', 'Created the account'],
    ['file.upload', 'Uploaded a file'],
    ['file.delete', 'Deleted a file'],
    ['album.create', 'Created album'],
    ['Album.update', 'Updated album'],
    ['share.revoke', 'Revoked a share'],
    ['share.access', 'Opened a share'],
    ['face.scan', 'Ran a face scan'],
    ['folder.rename', 'rename folder'],
    ['share.link_open.qr', 'link open qr share'],
    ['upload', 'Upload'],
    ['', 'Action'],
    // Names that are properties of every object are still unknown verbs.
    ['album.constructor', 'constructor album'],
  ])('%s → %s', (action, label) => {
    expect(activityLabel(action)).toBe(label);
  });
});

describe('activityTone and activityMark', () => {
  it.each([
    ['file.delete', 'danger', 'trash'],
    ['file.delete_permanent', 'danger', 'file'],
    ['share.revoke', 'danger', 'linkOff'],
    ['event.link_revoke', 'danger', 'activity'],
    ['album.create', 'brand', 'albumPlus'],
    ['album.update', 'brand', 'album'],
    ['share.access', 'brand', 'link'],
    ['auth.login', 'neutral', 'signIn'],
    ['auth.password_change', 'neutral', 'lock'],
    ['folder.create', 'neutral', 'folderPlus'],
    ['scan.create', 'neutral', 'face'],
    ['albums', 'neutral', 'activity'],
  ])('%s is %s with the %s mark', (action, tone, mark) => {
    expect(activityTone(action)).toBe(tone);
    expect(activityMark(action)).toBe(mark);
  });
});

describe('activityDetail', () => {
  it.each([
    [{ ipAddress: '10.0.0.7', traceId: 'abcdef0123456789' }, 'IP 10.0.0.7 · ref abcdef01'],
    [{ ipAddress: '10.0.0.7' }, 'IP 10.0.0.7'],
    [{ ipAddress: null, traceId: 'abc' }, 'ref abc'],
    [{ ipAddress: '', traceId: '' }, 'No extra detail'],
    [{}, 'No extra detail'],
  ])('%o → %s', (record, detail) => {
    expect(activityDetail(record)).toBe(detail);
  });
});

describe('day labels and groups (local time)', () => {
  const now = new Date(2024, 4, 15, 0, 5);
  const at = (...parts: [number, number, number, number, number]) =>
    new Date(...parts).toISOString();

  it.each([
    [at(2024, 4, 15, 0, 1), 'Today'],
    [at(2024, 4, 14, 23, 59), 'Yesterday'],
    [at(2024, 4, 14, 0, 0), 'Yesterday'],
    [at(2024, 4, 12, 12, 0), '3 days ago'],
    [at(2024, 4, 9, 8, 0), '6 days ago'],
    [at(2024, 4, 16, 9, 0), 'Today'],
    ['not a date', ''],
  ])('%s → %s', (timestamp, label) => {
    expect(dayLabel(timestamp, now)).toBe(label);
  });

  it('a week or more back reads as the local date with the year', () => {
    const label = dayLabel(at(2024, 4, 8, 10, 0), now);
    expect(label).toBe(
      new Date(2024, 4, 8).toLocaleDateString(undefined, {
        day: 'numeric',
        month: 'short',
        year: 'numeric',
      }),
    );
    expect(label).toContain('2024');
  });

  it('starts a new group whenever the day changes, in arrival order', () => {
    const rows = [
      { id: 'a', createdAt: at(2024, 4, 15, 0, 1) },
      { id: 'b', createdAt: at(2024, 4, 14, 23, 59) },
      { id: 'c', createdAt: at(2024, 4, 14, 8, 0) },
      { id: 'd', createdAt: at(2024, 4, 15, 0, 3) },
    ];
    const groups = groupByDay(rows, now).map((g) => [g.label, g.rows.map((r) => r.id)]);
    expect(groups).toEqual([
      ['Today', ['a']],
      ['Yesterday', ['b', 'c']],
      ['Today', ['d']],
    ]);
  });
});

describe('day labels across a clock change', () => {
  afterEach(() => {
    vi.unstubAllEnvs();
  });

  it('a 23-hour day still counts as one day', () => {
    vi.stubEnv('TZ', 'Europe/Berlin');
    // Summer time began on 31 March 2024 in Berlin: that local day had 23 hours.
    const now = new Date('2024-04-01T10:00:00Z');
    expect(now.getTimezoneOffset()).toBe(-120);
    expect(dayLabel('2024-03-31T10:00:00Z', now)).toBe('Yesterday');
    expect(dayLabel('2024-03-29T10:00:00Z', now)).toBe('3 days ago');
  });
});

describe('searchActivity', () => {
  const rows = [
    { id: '1', action: 'auth.login', ipAddress: '10.0.0.7' },
    { id: '2', action: 'album.create', ipAddress: null },
    { id: '3', action: 'folder.rename' },
  ];

  it.each([
    ['', ['1', '2', '3']],
    ['   ', ['1', '2', '3']],
    ['  SIGNED ', ['1']],
    ['created album', ['2']],
    ['auth.lo', ['1']],
    ['10.0.0', ['1']],
    ['rename', ['3']],
    ['nothing like it', []],
  ])('%j keeps %j', (query, ids) => {
    expect(searchActivity(rows, query).map((r) => r.id)).toEqual(ids);
  });
});
