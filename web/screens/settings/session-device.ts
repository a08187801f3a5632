// How one session's device is described in the sessions table.
import type { SessionRecord } from './use-sessions';

const MOBILE_WORDS = ['mobile', 'iphone', 'android'];

export function isMobileDevice(deviceName: string | null): boolean {
  const name = (deviceName ?? '').toLowerCase();
  return MOBILE_WORDS.some((word) => name.includes(word));
}

export function deviceLabel(session: Pick<SessionRecord, 'deviceName'>): string {
  return session.deviceName === null || session.deviceName === ''
    ? 'Unknown device'
    : session.deviceName;
}

/** "Fingerprint: {first 12 characters}…", or null without a fingerprint. */
export function fingerprintText(fingerprint: string | null): string | null {
  if (fingerprint === null || fingerprint === '') return null;
  return `Fingerprint: ${fingerprint.slice(0, 12)}…`;
}

export function hasOtherSession(sessions: readonly Pick<SessionRecord, 'isCurrent'>[]): boolean {
  return sessions.some((session) => !session.isCurrent);
}
