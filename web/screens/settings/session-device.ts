// How one session's device is described in the sessions table: a readable
// name ("Chrome on Linux") from the user-agent string sent at sign-in.
import type { SessionRecord } from './use-sessions';

const MOBILE_WORDS = ['mobile', 'iphone', 'android'];

export function isMobileDevice(deviceName: string | null): boolean {
  const name = (deviceName ?? '').toLowerCase();
  return MOBILE_WORDS.some((word) => name.includes(word));
}

// First match wins: Edge and Opera also say "Chrome", Chrome also says "Safari".
const BROWSERS: readonly (readonly [RegExp, string])[] = [
  [/\bEdgA?\//, 'Edge'],
  [/\bOPR\/|\bOpera\b/, 'Opera'],
  [/\bSamsungBrowser\//, 'Samsung Internet'],
  [/\bFirefox\/|\bFxiOS\//, 'Firefox'],
  [/\bChromium\//, 'Chromium'],
  [/\bHeadlessChrome\//, 'Headless Chrome'],
  [/\bChrome\/|\bCriOS\//, 'Chrome'],
  [/\bVersion\/[\d.]+.*\bSafari\//, 'Safari'],
];

const SYSTEMS: readonly (readonly [RegExp, string])[] = [
  [/\bWindows\b/, 'Windows'],
  [/\biPhone\b/, 'iPhone'],
  [/\biPad\b/, 'iPad'],
  [/\bAndroid\b/, 'Android'],
  [/\bCrOS\b/, 'ChromeOS'],
  [/\bMac OS X\b|\bMacintosh\b/, 'macOS'],
  [/\bLinux\b|\bX11\b/, 'Linux'],
];

function firstMatch(text: string, table: readonly (readonly [RegExp, string])[]) {
  return table.find(([pattern]) => pattern.test(text))?.[1] ?? null;
}

/** "{browser} on {system}" from a user-agent string; anything else as it was sent. */
export function readableDevice(deviceName: string): string {
  let browser = firstMatch(deviceName, BROWSERS);
  const system = firstMatch(deviceName, SYSTEMS);
  // Off Apple systems, a Safari-style string is a WebKit view (this program's own window).
  if (browser === 'Safari' && system !== null && !['macOS', 'iPhone', 'iPad'].includes(system))
    browser = 'WebKit';
  if (browser !== null && system !== null) return `${browser} on ${system}`;
  return browser ?? deviceName;
}

export function deviceLabel(session: Pick<SessionRecord, 'deviceName'>): string {
  return session.deviceName === null || session.deviceName === ''
    ? 'Unknown device'
    : readableDevice(session.deviceName);
}

/** "Fingerprint: {first 12 characters}…", or null without a fingerprint. */
export function fingerprintText(fingerprint: string | null): string | null {
  if (fingerprint === null || fingerprint === '') return null;
  return `Fingerprint: ${fingerprint.slice(0, 12)}…`;
}

export function hasOtherSession(sessions: readonly Pick<SessionRecord, 'isCurrent'>[]): boolean {
  return sessions.some((session) => !session.isCurrent);
}
