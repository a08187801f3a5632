// What a share lets guests see, in display order, with the dialog's label and
// hint and the short name of badges and the link row.

export type ShareScope = 'full' | 'selected' | 'face_only';

export interface ScopeInfo {
  value: ShareScope;
  label: string;
  hint: string;
  short: string;
}

export const SHARE_SCOPES: readonly ScopeInfo[] = [
  {
    value: 'full',
    label: 'All photos',
    hint: 'Everyone with the link can see every photo in the album.',
    short: 'All photos',
  },
  {
    value: 'selected',
    label: 'Only selected photos',
    hint: 'Only the photos you mark as public are shared.',
    short: 'Selected photos',
  },
  {
    value: 'face_only',
    label: 'Photos of you',
    hint: 'Guests only see photos that contain their face.',
    short: 'Photos of you',
  },
];

/** The short name of a scope; the value itself for one this program does not know. */
export function scopeShortName(scope: string): string {
  return SHARE_SCOPES.find((s) => s.value === scope)?.short ?? scope;
}
