// The library scan's selfie goes up as one file, unshrunk, kept apart from
// the library like every selfie (upload-selfie.ts), with its progress. The
// answer is the id of the file the scan should use.
import { uploadSelfie } from './upload-selfie';

export function uploadLibrarySelfie(
  file: File,
  onPercent: (percent: number) => void,
  signal: AbortSignal,
): Promise<string> {
  return uploadSelfie(file, onPercent, signal);
}
