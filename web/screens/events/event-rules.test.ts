// The event screens' rules: card themes, list sections, date and count texts,
// link rows, album order moves and the new event's body.
import { describe, expect, it } from 'vitest';
import { movedOrder } from './EventAlbumsPanel';
import { createEventBody, EMPTY_EVENT_FORM, eventFormProblem } from './event-form';
import { countsText, dateRangeText, formatDate, formatTime, shortSpanText } from './event-format';
import type { EventAlbum, EventLink, EventSummary } from './event-record';
import { eventSections } from './event-sections';
import { EVENT_THEMES, eventTheme, fnv1a, themeBackground } from './event-theme';
import { absoluteLinkAddress, linkDetailsText } from './link-text';

describe('card themes', () => {
  it.each([
    ['', 2166136261],
    ['a', 0xe40c292c],
    ['foobar', 0xbf9cf968],
  ])('FNV-1a of %j is %i', (text, hash) => {
    expect(fnv1a(text)).toBe(hash);
  });

  it('picks the theme by the hash modulo six, the same for the same id', () => {
    expect(eventTheme('foobar')).toBe(EVENT_THEMES[0xbf9cf968 % 6]);
    expect(eventTheme('evt_01J8')).toBe(eventTheme('evt_01J8'));
    // Code units above 0xff go into the hash whole, not just their low byte.
    expect(fnv1a('\u0101')).not.toBe(fnv1a('\u0001'));
    expect(
      themeBackground({
        name: 'meadow',
        from: '#1F3D2B',
        via: '#2C6B45',
        to: '#0F2A1D',
        glow: '#B7DD5F',
      }),
    ).toBe(
      'radial-gradient(72% 72% at 24% 18%, rgba(183, 221, 95, 0.85) 0%, rgba(183, 221, 95, 0) 100%), ' +
        'linear-gradient(135deg, #1F3D2B 0%, #2C6B45 55%, #0F2A1D 100%)',
    );
  });
});

function summary(id: string, isUpcoming: boolean, startsAt: string | null): EventSummary {
  return {
    id,
    name: id,
    coverFileId: null,
    startsAt,
    endsAt: null,
    isUpcoming,
    albumCount: 0,
    photoCount: 0,
    linkCount: 0,
    updatedAt: '2031-01-01T00:00:00Z',
  };
}

describe('list sections', () => {
  it('splits upcoming, past and undated events, leaving empty sections out', () => {
    const sections = eventSections([
      summary('soon', true, '2031-06-01T10:00:00Z'),
      summary('undated', false, null),
      summary('gone', false, '2020-06-01T10:00:00Z'),
    ]);
    expect(sections.map((s) => [s.title, s.events.map((e) => e.id)])).toEqual([
      ['Upcoming', ['soon']],
      ['Past', ['gone']],
      ['No dates set', ['undated']],
    ]);
    expect(eventSections([summary('undated', false, null)]).map((s) => s.title)).toEqual([
      'No dates set',
    ]);
  });
});

describe('date texts', () => {
  const at = (day: number, hour: number, minute = 0) => new Date(2031, 4, day, hour, minute);
  const iso = (date: Date) => date.toISOString();
  const d = (date: Date) => formatDate(date);
  const t = (date: Date) => formatTime(date);

  it('renders each kind of range', () => {
    const start = at(4, 14, 30);
    const sameDay = at(4, 23, 5);
    const later = at(6, 9);
    expect(dateRangeText(null, null)).toBe('');
    expect(dateRangeText(iso(start), null)).toBe(`${d(start)}, ${t(start)}`);
    expect(dateRangeText(null, iso(later))).toBe(`Ends ${d(later)}, ${t(later)}`);
    expect(dateRangeText(iso(start), iso(sameDay))).toBe(
      `${d(start)}, ${t(start)} to ${t(sameDay)}`,
    );
    expect(dateRangeText(iso(start), iso(later))).toBe(`${d(start)} to ${d(later)}`);
    expect(t(at(4, 9, 5))).toMatch(/05/);
    expect(shortSpanText(iso(start), iso(sameDay))).toBe(d(start));
    expect(shortSpanText(iso(start), iso(later))).toBe(`${d(start)} - ${d(later)}`);
  });

  it('counts albums and links with singular forms', () => {
    expect(countsText(1, 0)).toBe('1 album, 0 links');
    expect(countsText(3, 1)).toBe('3 albums, 1 link');
  });
});

function link(extra: Partial<EventLink>): EventLink {
  return {
    id: 'l1',
    url: '/e/abc',
    scope: 'all',
    selectedAlbums: [],
    permission: 'view_download',
    passwordSet: false,
    accessCount: 0,
    revokedAt: null,
    ...extra,
  };
}

describe('link rows', () => {
  it.each([
    [link({}), 'All albums · view and download · no password · 0 opens'],
    [
      link({
        scope: 'selected',
        selectedAlbums: [{ name: 'Ceremony' }, { name: 'Party' }],
        permission: 'view',
        passwordSet: true,
        accessCount: 1,
      }),
      'Selected: Ceremony, Party · view only · password · 1 open',
    ],
    [
      link({ scope: 'selected', accessCount: 7, revokedAt: '2031-01-01T00:00:00Z' }),
      'Selected: none · view and download · no password · 7 opens · revoked',
    ],
  ])('%#: %s', (given, text) => {
    expect(linkDetailsText(given)).toBe(text);
  });

  it('makes the path absolute on the given origin', () => {
    expect(absoluteLinkAddress('/e/abc', 'https://photos.example')).toBe(
      'https://photos.example/e/abc',
    );
    // The plain-browser origin is the page's own.
    expect(absoluteLinkAddress('/e/abc')).toBe(`${window.location.origin}/e/abc`);
  });
});

describe('album order moves', () => {
  const album = (albumId: string) => ({ albumId }) as EventAlbum;
  const albums = ['a', 'b', 'c'].map(album);
  it('swaps an album with its neighbour and sends the whole order', () => {
    expect(movedOrder(albums, 1, -1)).toEqual(['b', 'a', 'c']);
    expect(movedOrder(albums, 1, 1)).toEqual(['a', 'c', 'b']);
    expect(movedOrder(albums, 0, -1)).toEqual(['a', 'b', 'c']);
  });
});

describe('the new event form', () => {
  it('names the first problem', () => {
    expect(eventFormProblem({ ...EMPTY_EVENT_FORM, name: '   ' })).toBe('Give the event a name.');
    expect(
      eventFormProblem({
        ...EMPTY_EVENT_FORM,
        name: 'A',
        startsAt: '2031-05-04T14:00',
        endsAt: '2031-05-04T13:59',
      }),
    ).toBe('The end date cannot be before the start date.');
    expect(
      eventFormProblem({ ...EMPTY_EVENT_FORM, name: 'A', endsAt: '2031-05-04T13:59' }),
    ).toBeNull();
  });

  it('sends the trimmed fields that are not empty, dates in ISO 8601', () => {
    const body = createEventBody(
      {
        ...EMPTY_EVENT_FORM,
        name: '  Ana and Tom ',
        location: ' Goa ',
        description: '  ',
        startsAt: '2031-05-04T14:00',
      },
      'f1',
    );
    expect(body).toEqual({
      name: 'Ana and Tom',
      location: 'Goa',
      startsAt: new Date(2031, 4, 4, 14, 0).toISOString(),
      coverFileId: 'f1',
    });
  });
});
