// What a failure reads as, whichever kind of failure it is.
import { describe, expect, it } from 'vitest';
import { ApiError } from './errors';
import { errorCode, errorText, errorTraceId } from './error-text';

const refused = new ApiError(409, { code: 'EMAIL_TAKEN', message: 'Taken.', traceId: 'tr-1' });

describe('errorText', () => {
  it.each([
    ['a service refusal', refused, 'Taken.'],
    [
      'a native command failure (a plain string)',
      'cannot open /x: denied',
      'cannot open /x: denied',
    ],
    ['an error without a message', new Error(''), 'fallback'],
    [
      'an answer that was not JSON (the parser speaks)',
      new SyntaxError('Unexpected token \'<\', "<html>" is not valid JSON'),
      'fallback',
    ],
    ['an empty string', '', 'fallback'],
    ['something else', { reason: 1 }, 'fallback'],
    ['nothing', undefined, 'fallback'],
  ])('%s', (_, error, text) => {
    expect(errorText(error, 'fallback')).toBe(text);
  });
});

describe('errorCode and errorTraceId', () => {
  it('read the service code and trace reference, and nothing from other failures', () => {
    expect(errorCode(refused)).toBe('EMAIL_TAKEN');
    expect(errorTraceId(refused)).toBe('tr-1');
    expect(errorCode({ code: 7 })).toBeNull();
    expect(errorCode('text')).toBeNull();
    expect(
      errorTraceId(new ApiError(500, { code: 'X', message: '', traceId: '' })),
    ).toBeUndefined();
    expect(errorTraceId(new Error('x'))).toBeUndefined();
  });
});
