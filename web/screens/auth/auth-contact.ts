// Contact verification texts: the delivery channels, the service codes whose
// messages these screens replace, the resend countdown and the masked number.
import { errorCode, errorText } from '../../core';

export type Channel = 'whatsapp' | 'sms' | 'email';

export const CHANNEL_LABELS: Readonly<Record<Channel, string>> = {
  whatsapp: 'WhatsApp',
  sms: 'SMS',
  email: 'Email',
};

/** The label of a channel the service named, or null for one this program does not know. */
export function channelLabel(channel: unknown): string | null {
  return typeof channel === 'string' && Object.hasOwn(CHANNEL_LABELS, channel)
    ? CHANNEL_LABELS[channel as Channel]
    : null;
}

export const CONTACT_ERROR_TEXTS: Readonly<Record<string, string>> = {
  PHONE_INVALID:
    'This mobile number cannot receive messages. Check the number (include your country code) and try again.',
  PHONE_TAKEN:
    'This number is already verified on another account. Sign in instead, or use a different number.',
  EMAIL_TAKEN: 'An account with this email already exists. Sign in instead.',
  CONTACT_OTP_INVALID: 'That code is not right. Check the digits and try again.',
  CONTACT_OTP_EXPIRED: 'That code has expired. Tap Resend code to get a new one.',
  OTP_SENDING_FAILED: 'We could not send your code right now. Please try again in a moment.',
  RATE_LIMITED: 'Too many attempts. Please wait a few minutes and try again.',
};

/** The text for a failed contact call: the mapped text for a known code, else the message. */
export function contactErrorText(error: unknown, fallback: string): string {
  const code = errorCode(error);
  if (code !== null && Object.hasOwn(CONTACT_ERROR_TEXTS, code)) {
    return CONTACT_ERROR_TEXTS[code] ?? fallback;
  }
  return errorText(error, fallback);
}

/** Failures after which the code boxes are emptied and marked invalid. */
export function isCodeError(error: unknown): boolean {
  const code = errorCode(error);
  return code === 'CONTACT_OTP_INVALID' || code === 'CONTACT_OTP_EXPIRED';
}

export const RESEND_COOLDOWN_SECONDS = 45;

/** Seconds as "mm:ss". */
export function formatCountdown(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  const mm = String(Math.floor(whole / 60)).padStart(2, '0');
  const ss = String(whole % 60).padStart(2, '0');
  return `${mm}:${ss}`;
}

/** The resend button's label for the seconds left of its cool-down. */
export function resendLabel(secondsLeft: number): string {
  return secondsLeft > 0 ? `Resend code (${formatCountdown(secondsLeft)})` : 'Resend code';
}

/** A number shown without most of its digits: "+91 98******10". */
export function maskPhone(phone: string, dial: string): string {
  const rest = phone.startsWith(dial) ? phone.slice(dial.length) : phone;
  const digits = rest.replace(/\D/g, '');
  if (digits.length <= 4) return `${dial} ${digits}`;
  const hidden = '*'.repeat(digits.length - 4);
  return `${dial} ${digits.slice(0, 2)}${hidden}${digits.slice(-2)}`;
}
