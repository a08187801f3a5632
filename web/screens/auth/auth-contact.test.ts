// Contact failures read as this program's own texts for known codes; the
// countdown reads mm:ss.
import { describe, expect, it } from 'vitest';
import { ApiError } from '../../core';
import {
  channelLabel,
  contactErrorText,
  formatCountdown,
  isCodeError,
  resendLabel,
} from './auth-contact';

function refused(code: string, message = 'service text') {
  return new ApiError(400, { code, message, traceId: 't' });
}

describe('contact errors', () => {
  it('replaces mapped codes, keeps other messages, falls back without one', () => {
    expect(contactErrorText(refused('PHONE_TAKEN'), 'fallback')).toBe(
      'This number is already verified on another account. Sign in instead, or use a different number.',
    );
    expect(contactErrorText(refused('VALIDATION_ERROR'), 'fallback')).toBe('service text');
    expect(contactErrorText(refused('SOMETHING', ''), 'fallback')).toBe('fallback');
    expect(contactErrorText(new Error(''), 'fallback')).toBe('fallback');
    // An inherited property name is not a mapped code.
    expect(contactErrorText(refused('toString'), 'fallback')).toBe('service text');
  });

  it('treats only the two code failures as code errors', () => {
    expect(isCodeError(refused('CONTACT_OTP_INVALID'))).toBe(true);
    expect(isCodeError(refused('CONTACT_OTP_EXPIRED'))).toBe(true);
    expect(isCodeError(refused('RATE_LIMITED'))).toBe(false);
    expect(isCodeError(null)).toBe(false);
  });

  it('labels known channels only', () => {
    expect(channelLabel('whatsapp')).toBe('WhatsApp');
    expect(channelLabel('pigeon')).toBeNull();
    expect(channelLabel(undefined)).toBeNull();
  });
});

describe('countdown', () => {
  it('pads minutes and seconds and drops the time at zero', () => {
    expect(formatCountdown(45)).toBe('00:45');
    expect(formatCountdown(605)).toBe('10:05');
    expect(resendLabel(45)).toBe('Resend code (00:45)');
    expect(resendLabel(0)).toBe('Resend code');
  });
});
