// "/face-enroll": the last onboarding step. The front camera takes one selfie,
// which is uploaded and enrolled; the screen follows the enrolment session.
// "Skip for now" always leads on, since the service may be unable to match
// faces and the computer may have no camera.
import { useEffect, useRef, useState } from 'react';
import {
  errorText,
  useContactEmails,
  useNavigation,
  useProfile,
  useQueryParams,
  type UserProfile,
} from '../../core';
import { afterSignIn, sanitizeNext } from '../auth/auth-redirect';
import { AuthShell } from '../auth/auth-shell';
import { captureFrame, openFrontCamera, stopCamera } from './camera';
import { cameraErrorText, ENROL_TEXT, enrolFailureText } from './enrol-failure';
import { enrolSelfie } from './enrol-selfie';
import './face.css';

export type EnrolPhaseName =
  'permission' | 'live' | 'capturing' | 'uploading' | 'processing' | 'done' | 'failed';

const WORKING_TEXT: Partial<Record<EnrolPhaseName, string>> = {
  capturing: 'Capturing…',
  uploading: 'Uploading photo',
  processing: 'Scanning your face',
};

/** Where the screen sends a profile it has nothing to do for, or null to stay. */
export function faceEnrollExit(profile: UserProfile, next: string | null): string | null {
  const verified = (profile as { verified?: unknown }).verified === true;
  if (!verified && !profile.emailVerified) return '/verify-email';
  if (profile.hasFace === true) return afterSignIn(next);
  return null;
}

interface Failure {
  message: string;
  /** The platform's own words under the message (camera refusals). */
  detail?: string;
}

function FaceEnrolment({ next }: { next: string | null }) {
  const nav = useNavigation();
  const support = useContactEmails().support;
  const [phase, setPhaseState] = useState<EnrolPhaseName>('permission');
  const [failure, setFailure] = useState<Failure | null>(null);
  const [still, setStill] = useState<string | null>(null);
  const videoRef = useRef<HTMLVideoElement>(null);
  const streamRef = useRef<MediaStream | null>(null);
  const runRef = useRef<AbortController | null>(null);
  // The phase as the running handlers see it, ahead of the next render.
  const phaseRef = useRef<EnrolPhaseName>('permission');
  const setPhase = (next: EnrolPhaseName) => {
    phaseRef.current = next;
    setPhaseState(next);
  };
  const currentPhase = () => phaseRef.current;
  const onward = afterSignIn(next);

  const stop = () => {
    stopCamera(streamRef.current);
    streamRef.current = null;
  };

  const leftRef = useRef(false);

  // Leaving the screen ends the camera and whatever run is in flight.
  useEffect(() => {
    leftRef.current = false;
    return () => {
      leftRef.current = true;
      stopCamera(streamRef.current);
      streamRef.current = null;
      runRef.current?.abort();
    };
  }, []);

  useEffect(
    () => () => {
      if (still !== null) URL.revokeObjectURL(still);
    },
    [still],
  );

  useEffect(() => {
    const video = videoRef.current;
    if (phase === 'live' && video !== null) video.srcObject = streamRef.current;
  }, [phase]);

  const fail = (message: string, detail?: string) => {
    stop();
    setFailure(detail === undefined || detail === '' ? { message } : { message, detail });
    setPhase('failed');
  };

  const allowCamera = async () => {
    if (currentPhase() !== 'permission') return;
    try {
      const stream = await openFrontCamera();
      // A second press got its stream first.
      if (currentPhase() !== 'permission') {
        stopCamera(stream);
        return;
      }
      streamRef.current = stream;
      setPhase('live');
    } catch (error) {
      fail(ENROL_TEXT.camera, cameraErrorText(error));
    }
  };

  const capture = async () => {
    // A second press while the first selfie is on its way does nothing.
    if (currentPhase() !== 'live') return;
    setPhase('capturing');
    const video = videoRef.current;
    const file = video === null ? null : await captureFrame(video).catch(() => null);
    stop();
    if (leftRef.current) return;
    if (file === null) {
      fail(ENROL_TEXT.noFrame);
      return;
    }
    setStill(URL.createObjectURL(file));
    const run = new AbortController();
    runRef.current = run;
    try {
      const outcome = await enrolSelfie(file, { onPhase: setPhase, signal: run.signal });
      if (outcome === 'done') setPhase('done');
    } catch (error) {
      if (!run.signal.aborted) fail(enrolFailureText(errorText(error, '')));
    }
  };

  const tryAgain = () => {
    stop();
    setFailure(null);
    setStill(null);
    setPhase('permission');
  };

  const working = WORKING_TEXT[phase];
  const showsCamera = phase === 'live' || working !== undefined;

  return (
    <div className="face-enrol">
      {showsCamera ? (
        <div className="face-camera">
          <video
            ref={videoRef}
            className="face-camera__video"
            aria-label="Front camera preview"
            autoPlay
            playsInline
            muted
          />
          {still !== null && phase !== 'live' && phase !== 'capturing' ? (
            <img className="face-camera__still" src={still} alt="" />
          ) : null}
          <div className="face-camera__oval" aria-hidden="true" />
          {working === undefined ? null : (
            <div className="face-camera__busy" role="status">
              <span className="spinner" aria-hidden="true" />
              <strong>{working}</strong>
              <span>Processing your photo…</span>
            </div>
          )}
        </div>
      ) : null}

      {phase === 'permission' ? (
        <div className="face-step">
          <p>
            We need your camera for one photo. It is used only to build your face identity and is
            never shared.
          </p>
          <button
            type="button"
            className="button button--primary auth-submit"
            onClick={() => void allowCamera()}
          >
            Allow camera
          </button>
        </div>
      ) : null}

      {showsCamera ? (
        <div className="face-step face-step--live">
          <p className="auth-hint">Center your face in the oval and look at the camera.</p>
          <button
            type="button"
            className="face-shutter"
            aria-label="Capture photo"
            disabled={phase !== 'live'}
            onClick={() => void capture()}
          />
        </div>
      ) : null}

      {phase === 'done' ? (
        <div className="face-step">
          <p className="auth-success" role="status">
            Your face identity is set up. Opening your library…
          </p>
          <button
            type="button"
            className="button button--primary auth-submit"
            onClick={() => {
              nav.push(onward);
            }}
          >
            Continue
          </button>
        </div>
      ) : null}

      {phase === 'failed' && failure !== null ? (
        <div className="face-step">
          <div className="auth-error" role="alert">
            <p>{failure.message}</p>
            {failure.detail === undefined ? null : (
              <p className="face-error__detail">{failure.detail}</p>
            )}
          </div>
          <button type="button" className="button button--primary auth-submit" onClick={tryAgain}>
            Try again
          </button>
          <p className="auth-hint">
            Still stuck?{' '}
            {support === '' ? (
              <a href="/contact">Contact us</a>
            ) : (
              <>
                Email <a href={`mailto:${support}`}>{support}</a>
              </>
            )}{' '}
            and we will help you set it up.
          </p>
        </div>
      ) : null}

      {phase === 'done' ? null : (
        <button
          type="button"
          className="link-button auth-skip"
          onClick={() => {
            nav.push(onward);
          }}
        >
          Skip for now
        </button>
      )}
    </div>
  );
}

export function FaceEnrollPage() {
  const nav = useNavigation();
  const next = sanitizeNext(useQueryParams().get('next'));
  const { state } = useProfile();
  const exit =
    state.status === 'error'
      ? '/login'
      : state.status === 'ready'
        ? faceEnrollExit(state.data, next)
        : null;

  useEffect(() => {
    if (exit !== null) nav.replace(exit);
  }, [exit, nav]);

  return (
    <AuthShell
      wide
      pill="Last step"
      title="Scan your face"
      subtitle="Face recognition powers photos-of-you search. This is the last step - it takes a few seconds."
      picture="collage"
    >
      {state.status === 'ready' && exit === null ? (
        <FaceEnrolment next={next} />
      ) : (
        <p className="auth-hint" role="status">
          Loading…
        </p>
      )}
    </AuthShell>
  );
}
