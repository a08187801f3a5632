// The route table as data: every path of the program, what kind of element it
// is, and which screen module serves it. isAppRoute tests paths against it.
import { matchRoutes } from 'react-router';

export type ScreenId =
  | 'sign-in'
  | 'sign-up'
  | 'complete-profile'
  | 'face-enroll'
  | 'forgot-password'
  | 'reset-code'
  | 'reset-done'
  | 'reset-password'
  | 'verify-email'
  | 'home'
  | 'album-list'
  | 'album'
  | 'album-scan'
  | 'all-images'
  | 'trash'
  | 'people-search'
  | 'scan-session'
  | 'search'
  | 'shared-with-me'
  | 'upload'
  | 'event-list'
  | 'event'
  | 'public-event'
  | 'public-share'
  | 'profile-redirect'
  | 'settings-hub'
  | 'settings-profile'
  | 'settings-sessions'
  | 'settings-app'
  | 'settings-upload'
  | 'settings-security'
  | 'settings-activity';

export type RouteRecord =
  | { path: string; kind: 'redirect'; to: string; keepQuery?: boolean }
  | { path: string; kind: 'bare' | 'shell'; screen: ScreenId };

export const ROUTE_TABLE: readonly RouteRecord[] = [
  { path: '/', kind: 'redirect', to: '/photos' },
  { path: '/login', kind: 'bare', screen: 'sign-in' },
  { path: '/register', kind: 'bare', screen: 'sign-up' },
  { path: '/complete-profile', kind: 'bare', screen: 'complete-profile' },
  { path: '/face-enroll', kind: 'bare', screen: 'face-enroll' },
  { path: '/forgot-password', kind: 'bare', screen: 'forgot-password' },
  { path: '/reset-code', kind: 'bare', screen: 'reset-code' },
  { path: '/reset-done', kind: 'bare', screen: 'reset-done' },
  { path: '/reset-password', kind: 'bare', screen: 'reset-password' },
  { path: '/verify-email', kind: 'bare', screen: 'verify-email' },
  { path: '/home', kind: 'redirect', to: '/photos' },
  { path: '/search', kind: 'redirect', to: '/photos/search', keepQuery: true },
  { path: '/admin', kind: 'redirect', to: '/photos' },
  { path: '/admin/*', kind: 'redirect', to: '/photos' },
  { path: '/photos', kind: 'shell', screen: 'home' },
  { path: '/photos/albums', kind: 'shell', screen: 'album-list' },
  { path: '/photos/albums/:id', kind: 'shell', screen: 'album' },
  { path: '/photos/albums/:id/scan', kind: 'shell', screen: 'album-scan' },
  { path: '/photos/all', kind: 'shell', screen: 'all-images' },
  { path: '/photos/trash', kind: 'shell', screen: 'trash' },
  { path: '/photos/scan', kind: 'shell', screen: 'people-search' },
  { path: '/photos/scan/:sessionId', kind: 'shell', screen: 'scan-session' },
  { path: '/photos/search', kind: 'shell', screen: 'search' },
  { path: '/photos/shared', kind: 'shell', screen: 'shared-with-me' },
  { path: '/photos/upload', kind: 'shell', screen: 'upload' },
  { path: '/events', kind: 'shell', screen: 'event-list' },
  { path: '/events/:id', kind: 'shell', screen: 'event' },
  { path: '/e/:slug', kind: 'bare', screen: 'public-event' },
  { path: '/shared/:token?', kind: 'bare', screen: 'public-share' },
  { path: '/profile', kind: 'shell', screen: 'profile-redirect' },
  { path: '/settings', kind: 'shell', screen: 'settings-hub' },
  { path: '/settings/profile', kind: 'shell', screen: 'settings-profile' },
  { path: '/settings/sessions', kind: 'shell', screen: 'settings-sessions' },
  { path: '/settings/app', kind: 'shell', screen: 'settings-app' },
  { path: '/settings/upload', kind: 'shell', screen: 'settings-upload' },
  { path: '/settings/security', kind: 'shell', screen: 'settings-security' },
  { path: '/settings/activity', kind: 'shell', screen: 'settings-activity' },
];

/** Diagnostics page of the program; a path of its own, unlike the catch-all. */
export const DEV_PATH = '/dev';

const APP_ROUTE_PATTERNS = [...ROUTE_TABLE.map(({ path }) => ({ path })), { path: DEV_PATH }];

/** Whether a path belongs to the program (the catch-all does not count). */
export function isAppRoute(pathname: string): boolean {
  return matchRoutes(APP_ROUTE_PATTERNS, pathname) !== null;
}
