// Enrolling a captured selfie: upload it, start the enrolment, and follow the
// returned session for at most 90 seconds. Ends "done" or "stopped" (the screen
// was left); any failure rejects with the text to show, before its mapping.
import { getServiceApi } from '../../core';
import { ENROL_TEXT } from './enrol-failure';
import { pollScan, type PollOptions } from './poll-scan';
import { sessionIdOf, type ScanSession } from './scan-session';
import { SelfiePutError, uploadSelfie } from './upload-selfie';

export const ENROL_LIMIT_MS = 90_000;

export type EnrolPhase = 'uploading' | 'processing';

export interface EnrolOptions {
  onPhase: (phase: EnrolPhase) => void;
  signal: AbortSignal;
  /** Test clocks; the real ones by default. */
  timing?: Pick<PollOptions, 'now' | 'sleep'>;
}

export async function enrolSelfie(file: File, options: EnrolOptions): Promise<'done' | 'stopped'> {
  const { onPhase, signal } = options;
  onPhase('uploading');
  let fileId: string;
  try {
    fileId = await uploadSelfie(file);
  } catch (error) {
    if (error instanceof SelfiePutError) {
      throw new Error(`Upload failed (HTTP ${String(error.status)})`, { cause: error });
    }
    throw error;
  }
  if (signal.aborted) return 'stopped';

  onPhase('processing');
  const face = getServiceApi().face;
  const id = sessionIdOf(await face.enrollMe(fileId));
  if (id === null) throw new Error(ENROL_TEXT.failed);
  const outcome = await pollScan(id, {
    read: (sessionId) => face.getSession<ScanSession>(sessionId),
    limitMs: ENROL_LIMIT_MS,
    signal,
    ...options.timing,
  });
  if (outcome.kind === 'stopped') return 'stopped';
  if (outcome.kind === 'timeout') throw new Error(ENROL_TEXT.timeout);
  if (outcome.session.status === 'failed') {
    const reason = outcome.session.error ?? '';
    throw new Error(reason === '' ? ENROL_TEXT.failed : reason);
  }
  return 'done';
}
