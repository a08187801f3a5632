import { describe, expect, it } from 'vitest';
import { ApiError, ServiceUnreachableError } from '../core';
import { backoffMs, isTransientFailure } from './transient';

const api = (status: number) => new ApiError(status, { code: 'X', message: 'x', traceId: '' });

describe('isTransientFailure', () => {
  it.each([
    ['the service cannot be reached', new ServiceUnreachableError(new TypeError('x')), true],
    ['a 503 from the service', api(503), true],
    ['too many requests', api(429), true],
    ['a refusal', api(403), false],
    ['a bad request', api(400), false],
    [
      'the storage PUT cannot connect',
      'upload failed: Failed to connect to 127.0.0.1 port 3000',
      true,
    ],
    ['a stalled PUT', 'upload failed: stalled: no data moved for 30 seconds (timeout)', true],
    ['a 502 from storage', 'upload failed (502 Bad Gateway): try later', true],
    ['an expired upload link', 'upload failed (403 Forbidden): expired', false],
    [
      'a file that cannot be read',
      'upload failed: x: cannot read /p/a.jpg: Permission denied',
      false,
    ],
    ['a file that shrank', 'upload failed: x: /p/a.jpg ended after 10 of 20 bytes', false],
    ['no room for a re-encoded copy', 'cannot write /c/a.jpg: No space left on device', true],
    ['a photo that cannot be decoded', 'cannot decode a.jpg: broken', false],
    ['anything else', new Error('boom'), false],
  ])('%s', (_what, error, transient) => {
    expect(isTransientFailure(error)).toBe(transient);
  });

  it('pauses 1, 2, 4 and 8 s, then every 10 s', () => {
    expect([1, 2, 3, 4, 5, 9].map(backoffMs)).toEqual([1000, 2000, 4000, 8000, 10000, 10000]);
  });
});
