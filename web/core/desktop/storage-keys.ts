// The web UI's local-storage keys and window-event names, in one table so no
// two features pick the same name.

export const STORAGE_KEYS = {
  /** One of the four upload tier codes. */
  uploadTier: 'lumeno.desktop.upload_tier',
  /** "true" when a RAW photo with a JPEG twin goes up rather than the JPEG. */
  preferRaw: 'lumeno.desktop.prefer_raw',
  /** The refresh token, in a plain browser only (the desktop keeps it in the keychain). */
  devRefreshToken: 'lumeno.desktop.refresh_token.dev',
  /** "light", "dark" or "system". */
  theme: 'lumeno.theme',
  /** Set once the program has offered to start at sign-in. */
  autostartOffered: 'lumeno.desktop.autostart_offered',
} as const;

export const WINDOW_EVENTS = {
  /** detail: the new tier code or null. */
  uploadTierChanged: 'lumeno:upload-tier-changed',
  /** No detail: the album list opens its "new album" form. */
  newAlbum: 'lumeno:new-album',
  /** No detail: a folder is now kept in sync (the frame may offer to start at sign-in). */
  watchRuleAdded: 'lumeno:watch-rule-added',
} as const;

export type WindowEventName = (typeof WINDOW_EVENTS)[keyof typeof WINDOW_EVENTS];
