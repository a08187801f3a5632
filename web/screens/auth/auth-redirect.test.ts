// Only paths of this program survive as `next`.
import { describe, expect, it } from 'vitest';
import { nextQuery, sanitizeNext } from './auth-redirect';

describe('next', () => {
  it.each([
    ['/photos/albums/7?tab=people', '/photos/albums/7?tab=people'],
    ['  /events  ', '/events'],
    ['//evil.example/photos', null],
    ['/\\evil.example', null],
    ['https://evil.example/', null],
    ['javascript:alert(1)', null],
    ['photos', null],
    ['', null],
    [null, null],
    // URL parsing drops tabs and line breaks, which would make "//evil.example".
    ['/\t/evil.example', null],
    ['/\n/evil.example', null],
  ])('%j → %j', (raw, expected) => {
    expect(sanitizeNext(raw)).toBe(expected);
  });

  it('is passed on encoded, or not at all', () => {
    expect(nextQuery('/photos/search?q=a b')).toBe('?next=%2Fphotos%2Fsearch%3Fq%3Da%20b');
    expect(nextQuery(null)).toBe('');
  });
});
