// "/settings/app" inside the settings frame: the app settings cards under
// their title, with the account settings navigation beside them.
import { AppSettingsPage } from '../../core/settings/AppSettingsPage';
import { SettingsFrame } from './SettingsFrame';

export function AppSettingsScreen() {
  return (
    <SettingsFrame title="App settings" subtitle="Appearance, legal, support and about.">
      <AppSettingsPage />
    </SettingsFrame>
  );
}
