// "/settings": the hub, one card per account settings screen.
import { Icons, Link } from '../../core';
import { linkIcon, SettingsFrame } from './SettingsFrame';
import { SETTINGS_LINKS } from './settings-nav';

export function SettingsHubPage() {
  return (
    <SettingsFrame title="Settings">
      <section aria-labelledby="settings-hub-account">
        <h2 id="settings-hub-account" className="settings-section-title">
          Account
        </h2>
        <ul className="settings-hub">
          {SETTINGS_LINKS.map((link) => {
            const Icon = linkIcon(link.href);
            return (
              <li key={link.href}>
                <Link href={link.href} className="card settings-hub__card">
                  <span className="settings-hub__icon">
                    <Icon size={20} />
                  </span>
                  <span className="settings-hub__text">
                    <strong>{link.label}</strong>
                    <span>{link.description}</span>
                  </span>
                  <Icons.arrowLeft size={16} className="settings-hub__chevron" />
                </Link>
              </li>
            );
          })}
        </ul>
      </section>
    </SettingsFrame>
  );
}
