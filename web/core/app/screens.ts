// Which module serves each screen. Screens land in later work; a screen with
// no module yet is served by the fallback page. Modules load on first use and
// stay loaded.
import type { ComponentType } from 'react';
import { ResetPasswordLoading, VerifyEmailLoading } from '../../screens/auth/auth-loading';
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
  'all-images': () => import('../../screens/library/AllImagesPage').then((m) => m.AllImagesPage),
  trash: () => import('../../screens/library/TrashPage').then((m) => m.TrashPage),
  'face-enroll': () => import('../../screens/face/FaceEnrollPage').then((m) => m.FaceEnrollPage),
  'people-search': () =>
    import('../../screens/face/LibraryScanPage').then((m) => m.LibraryScanPage),
  'album-scan': () => import('../../screens/face/AlbumScanPage').then((m) => m.AlbumScanPage),
  'scan-session': () => import('../../screens/face/ScanSessionPage').then((m) => m.ScanSessionPage),
  'event-list': () => import('../../screens/events/EventsPage').then((m) => m.EventsPage),
  event: () => import('../../screens/events/EventPage').then((m) => m.EventPage),
  'public-event': () =>
    import('../../screens/public/PublicEventPage').then((m) => m.PublicEventPage),
  'public-share': () =>
    import('../../screens/public/PublicSharePage').then((m) => m.PublicSharePage),
  home: () => import('../../screens/home/HomePage').then((m) => m.HomePage),
  'album-list': () => import('../../screens/albums/AlbumsPage').then((m) => m.AlbumsPage),
  album: () => import('../../screens/albums/AlbumPage').then((m) => m.AlbumPage),
  'shared-with-me': () =>
    import('../../screens/shares/SharedAlbumsPage').then((m) => m.SharedAlbumsPage),
  search: () => import('../../screens/search/SearchPage').then((m) => m.SearchPage),
};

/**
 * What a screen shows while its module loads, where the boot's plain
 * "Loading…" would not do: these components load with the first page.
 */
export const SCREEN_FALLBACKS: Partial<Record<ScreenId, ComponentType>> = {
  'verify-email': VerifyEmailLoading,
  'reset-password': ResetPasswordLoading,
};
