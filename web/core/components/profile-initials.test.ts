// The avatar's initials.
import { describe, expect, it } from 'vitest';
import { profileInitials } from './profile-initials';

describe('profileInitials', () => {
  it.each([
    ['anna maria lee', 'AM'],
    ['  anna   maria  lee ', 'AM'],
    ['anna\tmaria', 'AM'],
    ['Zoë', 'Z'],
    ['émile zola', 'ÉZ'],
    ['42 club', '4C'],
    ['!! ??', null],
    ['', null],
    [undefined, null],
  ])('%s → %s', (name, initials) => {
    expect(profileInitials(name)).toBe(initials);
  });
});
