// The service's error body and the error type every refused API call becomes.

export interface ApiErrorBody {
  code: string;
  message: string;
  traceId: string;
  details?: unknown;
}

export class ApiError extends Error {
  override readonly name = 'ApiError';
  readonly status: number;
  readonly code: string;
  readonly traceId: string;
  readonly details: unknown;

  constructor(status: number, body: ApiErrorBody) {
    super(body.message);
    this.status = status;
    this.code = body.code;
    this.traceId = body.traceId;
    this.details = body.details;
  }
}

/**
 * A service call that got no answer at all (no connection, name resolution,
 * TLS). Not an ApiError: nothing was refused. The transport's own failure
 * ("Failed to fetch", the native HTTP plugin's text) is kept as the cause.
 */
export class ServiceUnreachableError extends Error {
  override readonly name = 'ServiceUnreachableError';

  constructor(cause: unknown) {
    super('The Lumeno service cannot be reached. Check your connection and try again.', {
      cause,
    });
  }
}

/** True for refusals that mean "not signed in (any more)": 401 and 403. */
export function isAuthError(error: unknown): error is ApiError {
  return error instanceof ApiError && (error.status === 401 || error.status === 403);
}

/** A refusal for want of a session: an auth error other than an album asking for its PIN, which
 * the album's own screens answer with their lock. */
export function isSessionRefusal(error: unknown): error is ApiError {
  return isAuthError(error) && error.code !== 'ALBUM_PIN_REQUIRED';
}

export const SESSION_ENDED: ApiErrorBody = {
  code: 'UNAUTHORIZED',
  message: 'Your session has ended. Please sign in again.',
  traceId: '',
};

export const SOMETHING_WENT_WRONG: ApiErrorBody = {
  code: 'INTERNAL_ERROR',
  message: 'Something went wrong. Please try again.',
  traceId: '',
};
