// The frame's active rules.
import { describe, expect, it } from 'vitest';
import { isNavItemActive, navSections } from './nav-model';

describe('sidebar active rules', () => {
  const item = (label: string, role?: string) => {
    const found = navSections(role)
      .flatMap((s) => s.items)
      .find((i) => i.label === label);
    if (found === undefined) throw new Error(`no item ${label}`);
    return found;
  };

  it.each([
    ['Home', '/photos', true],
    ['Home', '/photos/all', false],
    ['Albums', '/photos/albums', true],
    ['Albums', '/photos/albums/a1/scan', true],
    ['Settings', '/settings/app', true],
    ['Settings', '/settingsx', false],
    ['Events', '/events/e1', true],
  ])('%s on %s: %s', (label, path, active) => {
    expect(isNavItemActive(item(label), path)).toBe(active);
  });

  it('adds Admin only for admins and keeps Notifications unavailable', () => {
    expect(() => item('Admin')).toThrow();
    expect(item('Admin', 'admin').href).toBe('/admin');
    expect(item('Notifications').available).toBe(false);
  });
});
