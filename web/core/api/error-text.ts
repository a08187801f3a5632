// How any failure reads on screen. Service calls fail with error objects that
// carry the service's message; native commands fail with plain strings (shown
// as they are); anything without a text of its own shows the caller's fallback,
// and so does an answer that was not the service's JSON (a proxy's error page):
// the parser's "Unexpected token '<'…" is no text for a person.
import { ApiError } from './errors';

export function errorText(error: unknown, fallback: string): string {
  if (typeof error === 'string') return error === '' ? fallback : error;
  if (error instanceof SyntaxError) return fallback;
  if (error instanceof Error && error.message !== '') return error.message;
  return fallback;
}

/** The service's code of a refused call (`EMAIL_NOT_VERIFIED` and the like), if it has one. */
export function errorCode(error: unknown): string | null {
  if (typeof error !== 'object' || error === null || !('code' in error)) return null;
  return typeof error.code === 'string' ? error.code : null;
}

/** The service's trace reference of a failure, when it carries one. */
export function errorTraceId(error: unknown): string | undefined {
  return error instanceof ApiError && error.traceId !== '' ? error.traceId : undefined;
}
