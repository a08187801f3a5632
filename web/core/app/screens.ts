// Which module serves each screen. Screens land in later work; a screen with
// no module yet is served by the fallback page. Modules load on first use and
// stay loaded.
import type { ComponentType } from 'react';
import type { ScreenId } from './route-table';

export type ScreenModule = () => Promise<ComponentType>;

export const SCREEN_MODULES: Partial<Record<ScreenId, ScreenModule>> = {
  'profile-redirect': () => import('./ProfileRedirect').then((m) => m.ProfileRedirect),
  'settings-app': () => import('../settings/AppSettingsPage').then((m) => m.AppSettingsPage),
};
