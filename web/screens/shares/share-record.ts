// A share of an album as the service answers it, and the current share of an
// album among the caller's shares.
import type { ShareScope } from './share-scopes';

export interface ShareRecord {
  id: string;
  albumId: string;
  scope: ShareScope;
  /** The absolute address guests open. */
  shareUrl: string;
  /** Present only right after a code was issued. */
  code?: string;
  codeExpiresAt?: string | null;
  revokedAt: string | null;
}

/** The first share of the album that is not revoked. */
export function currentShare(shares: readonly ShareRecord[], albumId: string): ShareRecord | null {
  return shares.find((s) => s.albumId === albumId && s.revokedAt === null) ?? null;
}

/** Whole seconds until the code expires, rounded, never below zero; null without a date. */
export function secondsLeft(expiresAt: string | null | undefined, now: number): number | null {
  if (expiresAt === null || expiresAt === undefined) return null;
  const at = new Date(expiresAt).getTime();
  if (Number.isNaN(at)) return null;
  return Math.max(0, Math.round((at - now) / 1000));
}
