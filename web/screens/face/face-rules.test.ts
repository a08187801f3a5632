// The rules under the face screens: the size of a captured still, the
// failure wording, following a session to its end or its time limit, and
// which matches a finished session shows.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { captureSize } from './camera';
import { enrolFailureText } from './enrol-failure';
import { ENROL_LIMIT_MS, enrolSelfie } from './enrol-selfie';
import { pollScan } from './poll-scan';
import { matchBadge, matchesOf, type ScanSession } from './scan-session';

const fake = vi.hoisted(() => ({ api: {} }));
vi.mock('../../core/api/get-service-api', () => ({
  getServiceApi: () => fake.api,
  installApiFactory: () => undefined,
}));
vi.mock('./upload-selfie', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./upload-selfie')>()),
  uploadSelfie: vi.fn(() => Promise.resolve('selfie-file')),
}));

function session(status: string, extra: Partial<ScanSession> = {}): ScanSession {
  return { id: 's1', status, matchCount: 0, ...extra };
}

/** A clock that moves only when the poller sleeps. */
function fakeClock() {
  let now = 0;
  return {
    now: () => now,
    sleep: (ms: number) => {
      now += ms;
      return Promise.resolve();
    },
  };
}

describe('a captured still', () => {
  it.each([
    [1920, 1080, { width: 1280, height: 720 }],
    [1080, 1920, { width: 720, height: 1280 }],
    [640, 480, { width: 640, height: 480 }],
    [1280, 1280, { width: 1280, height: 1280 }],
    [0, 0, null],
  ])('%i×%i → %o', (width, height, size) => {
    expect(captureSize(width, height)).toEqual(size);
  });
});

describe('enrolment failure texts', () => {
  it.each([
    ['Too many attempts, slow down', 'Too many attempts. Please wait a moment and try again.'],
    ['RATE LIMIT reached', 'Too many attempts. Please wait a moment and try again.'],
    [
      'Error: NO FACE DETECTED in the photo',
      'We could not see your face clearly. Try again with better light.',
    ],
    ['Face matching is not available.', 'Face matching is not available.'],
    ['', 'Something went wrong. Please try again.'],
    [undefined, 'Something went wrong. Please try again.'],
  ])('%s', (message, text) => {
    expect(enrolFailureText(message)).toBe(text);
  });
});

describe('following a session', () => {
  it('reads every 1.5 s until the session ends', async () => {
    const answers = [session('pending'), session('running'), session('completed')];
    const read = vi.fn(() => Promise.resolve(answers.shift() ?? session('failed')));
    const clock = fakeClock();
    const seen: string[] = [];
    const outcome = await pollScan('s1', {
      read,
      ...clock,
      onSession: (s) => seen.push(s.status),
    });
    expect(outcome).toEqual({ kind: 'finished', session: session('completed') });
    expect(seen).toEqual(['pending', 'running', 'completed']);
    expect(clock.now()).toBe(3000);
  });

  it('stops reading once the screen is left', async () => {
    const stop = new AbortController();
    const read = vi.fn(() => {
      stop.abort();
      return Promise.resolve(session('pending'));
    });
    expect(await pollScan('s1', { read, signal: stop.signal, ...fakeClock() })).toEqual({
      kind: 'stopped',
    });
    expect(read).toHaveBeenCalledTimes(1);
  });
});

describe('enrolling a selfie', () => {
  const file = new File(['x'], 'selfie-1.jpg', { type: 'image/jpeg' });
  let getSession: ReturnType<typeof vi.fn>;

  beforeEach(() => {
    getSession = vi.fn(() => Promise.resolve(session('pending')));
    fake.api = {
      face: { enrollMe: vi.fn(() => Promise.resolve({ id: 's1' })), getSession },
    };
  });

  it('times out when the session stays pending past 90 seconds', async () => {
    const clock = fakeClock();
    const phases: string[] = [];
    await expect(
      enrolSelfie(file, {
        onPhase: (p) => phases.push(p),
        signal: new AbortController().signal,
        timing: clock,
      }),
    ).rejects.toThrow('Face setup timed out. Please try again.');
    expect(phases).toEqual(['uploading', 'processing']);
    expect(clock.now()).toBeGreaterThan(ENROL_LIMIT_MS);
    expect(clock.now()).toBeLessThanOrEqual(ENROL_LIMIT_MS + 1500);
  });

  it.each([
    [session('failed', { error: 'No face detected' }), 'No face detected'],
    [session('failed', { error: null }), 'Face setup failed. Please try again.'],
  ])('fails with the session error or the fallback', async (answer, text) => {
    getSession.mockResolvedValue(answer);
    await expect(
      enrolSelfie(file, { onPhase: () => undefined, signal: new AbortController().signal }),
    ).rejects.toThrow(text);
  });
});

describe('matches of a finished scan', () => {
  it('falls back to the bare file ids, without a score', () => {
    const done = session('completed', {
      matchCount: 3,
      results: [],
      resultFileIds: ['a', 'b', 'c'],
    });
    expect(matchesOf(done)).toEqual([{ fileId: 'a' }, { fileId: 'b' }, { fileId: 'c' }]);
    expect(matchBadge(undefined)).toBeNull();
    expect(matchBadge(0.875)).toBe('88% match');
  });
});
