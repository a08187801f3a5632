// The texts of the enrolment screen's failed phase. Every failure passes
// through one mapping, so the service's wording for rate limits and missing
// faces reads the same whichever step failed.

export const ENROL_TEXT = {
  camera: 'We could not access your camera. Allow camera access in your browser and try again.',
  noFrame: 'Could not capture a photo. Please try again.',
  timeout: 'Face setup timed out. Please try again.',
  failed: 'Face setup failed. Please try again.',
  unknown: 'Something went wrong. Please try again.',
} as const;

export function enrolFailureText(message: string | null | undefined): string {
  const text = message?.trim() ?? '';
  if (text === '') return ENROL_TEXT.unknown;
  if (/too many attempts|rate limit/i.test(text)) {
    return 'Too many attempts. Please wait a moment and try again.';
  }
  if (/no face detected/i.test(text)) {
    return 'We could not see your face clearly. Try again with better light.';
  }
  return text;
}

/** The platform's own words for a refused camera ("NotAllowedError: Permission denied"). */
export function cameraErrorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (typeof error !== 'object' || error === null) return '';
  // Camera refusals are DOMExceptions, which not every page counts as Errors.
  const { name, message } = error as { name?: unknown; message?: unknown };
  const label = typeof name === 'string' && name !== 'Error' ? name : '';
  const text = typeof message === 'string' ? message : '';
  if (label !== '' && text !== '') return `${label}: ${text}`;
  return text !== '' ? text : label;
}
