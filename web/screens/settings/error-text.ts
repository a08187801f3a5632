// What a failed action shows: the failure's own message, else the screen's fallback.
import { ApiError } from '../../core';

export function errorText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message !== '' ? error.message : fallback;
}

/** The service's trace reference of a failure, when it carries one. */
export function traceIdOf(error: unknown): string | undefined {
  return error instanceof ApiError && error.traceId !== '' ? error.traceId : undefined;
}
