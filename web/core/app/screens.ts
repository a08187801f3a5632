// Which module serves each screen. Screens land in later work; a screen with
// no module yet is served by the fallback page. Modules load on first use and
// stay loaded.
import type { ComponentType } from 'react';
import type { ScreenId } from './route-table';

export type ScreenModule = () => Promise<ComponentType>;

export const SCREEN_MODULES: Partial<Record<ScreenId, ScreenModule>> = {
  'sign-in': () => import('../../screens/auth/SignInPage').then((m) => m.SignInPage),
  'sign-up': () => import('../../screens/auth/SignUpPage').then((m) => m.SignUpPage),
  'verify-email': () => import('../../screens/auth/VerifyEmailPage').then((m) => m.VerifyEmailPage),
  'complete-profile': () =>
    import('../../screens/auth/CompleteProfilePage').then((m) => m.CompleteProfilePage),
  'forgot-password': () =>
    import('../../screens/auth/ForgotPasswordPage').then((m) => m.ForgotPasswordPage),
  'reset-code': () => import('../../screens/auth/ResetCodePage').then((m) => m.ResetCodePage),
  'reset-done': () => import('../../screens/auth/ResetDonePage').then((m) => m.ResetDonePage),
  'reset-password': () =>
    import('../../screens/auth/ResetPasswordPage').then((m) => m.ResetPasswordPage),
  'profile-redirect': () => import('./ProfileRedirect').then((m) => m.ProfileRedirect),
  'settings-hub': () =>
    import('../../screens/settings/SettingsHubPage').then((m) => m.SettingsHubPage),
  'settings-profile': () => import('../../screens/settings/ProfilePage').then((m) => m.ProfilePage),
  'settings-sessions': () =>
    import('../../screens/settings/SessionsPage').then((m) => m.SessionsPage),
  'settings-app': () =>
    import('../../screens/settings/AppSettingsScreen').then((m) => m.AppSettingsScreen),
  'settings-security': () =>
    import('../../screens/settings/SecurityPage').then((m) => m.SecurityPage),
  'settings-activity': () =>
    import('../../screens/settings/ActivityPage').then((m) => m.ActivityPage),
  upload: () => import('../../upload/UploadPage').then((m) => m.UploadPage),
  'settings-upload': () =>
    import('../../upload/UploadSettingsPage').then((m) => m.UploadSettingsPage),
};
