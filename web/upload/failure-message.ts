// The text a failed step leaves on a photo: native commands fail with plain
// strings, service calls with error objects.

export function failureMessage(error: unknown, fallback = 'Upload failed'): string {
  if (typeof error === 'string') return error === '' ? fallback : error;
  if (error instanceof Error && error.message !== '') return error.message;
  return fallback;
}
