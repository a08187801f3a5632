// "/settings/app": theme, legal links, support contacts, start at sign-in, the proxy and diagnostics (desktop) and the about list.
// The settings frame around it (title, subtitle, side navigation) belongs to
// the account settings screens.
import { useEffect, useState } from 'react';
import { Icons } from '../app/icons';
import { SegmentedControl } from '../components/segmented-control';
import { PRODUCT_NAME } from '../config';
import { hasDesktopFlag } from '../desktop/bridge';
import { openExternal } from '../desktop/plugins';
import { AutostartCard } from './AutostartCard';
import { DiagnosticsCard } from './DiagnosticsCard';
import { NetworkCard } from './NetworkCard';
import { applyTheme, readTheme, storeTheme, type ThemeChoice } from './theme';
import { supportHref } from './contact';
import { useContactEmails } from './use-contact-emails';
import './AppSettingsPage.css';

const THEME_OPTIONS = [
  { key: 'system', label: 'System', icon: <Icons.laptop size={16} /> },
  { key: 'light', label: 'Light', icon: <Icons.sun size={16} /> },
  { key: 'dark', label: 'Dark', icon: <Icons.moon size={16} /> },
] as const;

const LEGAL_LINKS = [
  { href: '/privacy', label: 'Privacy policy' },
  { href: '/terms', label: 'Terms of service' },
  { href: '/security', label: 'Security overview' },
] as const;

function useTheme(): [ThemeChoice, (choice: ThemeChoice) => void] {
  const [theme, setTheme] = useState<ThemeChoice>(readTheme);
  useEffect(() => {
    applyTheme(readTheme());
  }, []);
  const choose = (choice: ThemeChoice) => {
    setTheme(choice);
    storeTheme(choice);
    applyTheme(choice);
  };
  return [theme, choose];
}

export function AppSettingsPage() {
  const [theme, chooseTheme] = useTheme();
  const contacts = useContactEmails();
  const support = contacts.support;

  return (
    <>
      <section className="card settings-card" aria-labelledby="app-appearance">
        <h2 id="app-appearance" className="settings-card__title">
          Appearance
        </h2>
        <p>How Lumeno looks in this browser. This is a per-device choice.</p>
        <SegmentedControl
          options={THEME_OPTIONS}
          value={theme}
          onChange={chooseTheme}
          ariaLabel="Theme"
          fullWidth
        />
        <p className="settings-card__note">
          A full dark palette is still being built, so the app&apos;s own screens stay light for now
          - this records your choice for when it lands.
        </p>
      </section>

      <section className="card settings-card" aria-labelledby="app-legal">
        <h2 id="app-legal" className="settings-card__title">
          Legal
        </h2>
        {LEGAL_LINKS.map((link) => (
          <a key={link.href} href={link.href} className="button button--block">
            <span>{link.label}</span>
            <Icons.external size={16} />
          </a>
        ))}
      </section>

      <section className="card settings-card" aria-labelledby="app-support">
        <h2 id="app-support" className="settings-card__title">
          Support
        </h2>
        <p>Questions, or an upload that did not go through? Write to us and we will help.</p>
        {support === '' ? null : (
          <a
            className="button button--block"
            href={supportHref(support)}
            onClick={(event) => {
              if (hasDesktopFlag()) {
                event.preventDefault();
                void openExternal(supportHref(support));
              }
            }}
          >
            <Icons.mail size={16} />
            <span>{support}</span>
          </a>
        )}
        <a href="/contact" className="button button--block">
          <span>Contact form</span>
          <Icons.external size={16} />
        </a>
      </section>

      {hasDesktopFlag() && <AutostartCard />}
      {hasDesktopFlag() && <NetworkCard />}
      {hasDesktopFlag() && <DiagnosticsCard />}

      <section className="card settings-card" aria-labelledby="app-about">
        <h2 id="app-about" className="settings-card__title">
          About
        </h2>
        <dl className="about-list">
          <div>
            <dt>App</dt>
            <dd>{PRODUCT_NAME} for web</dd>
          </div>
          <div>
            <dt>Build</dt>
            <dd>Web app, deployed from the monorepo</dd>
          </div>
        </dl>
      </section>
    </>
  );
}
