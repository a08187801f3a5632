// The settings frame's side navigation: which link is active where.
import { screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { SettingsFrame } from './SettingsFrame';
import { isSettingsLinkActive } from './settings-nav';
import { renderAt } from './settings-test-kit';

describe('settings navigation', () => {
  it.each([
    ['/settings/profile', '/settings/profile', true],
    ['/settings/app', '/settings/app/more', true],
    ['/settings/app', '/settings/application', false],
    ['/settings/profile', '/settings', false],
  ])('%s is active on %s: %s', (href, pathname, active) => {
    expect(isSettingsLinkActive(href, pathname)).toBe(active);
  });

  it('marks the current screen and heads the content', () => {
    renderAt(
      '/settings/sessions',
      <SettingsFrame title="Sessions" subtitle="Devices">
        <p>body</p>
      </SettingsFrame>,
    );
    const nav = screen.getByRole('navigation', { name: 'Settings navigation' });
    expect(nav).toHaveTextContent('AccountProfileSecuritySessionsActivityApp settings');
    expect(screen.getByRole('link', { name: 'Sessions', current: 'page' })).toHaveAttribute(
      'href',
      '/settings/sessions',
    );
    expect(screen.getByRole('link', { name: 'App settings' })).not.toHaveAttribute('aria-current');
    expect(screen.getByRole('heading', { level: 1, name: 'Sessions' })).toBeInTheDocument();
  });
});
