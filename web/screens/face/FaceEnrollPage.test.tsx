// The enrolment screen with a fake camera and a fake service: where it sends
// people on arrival, the camera's phases, failures with their wording and the
// support address, and the ways onward.
import { screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, type UserProfile } from '../../core';
import { renderScreens } from '../auth/auth-test-kit';
import { captureFrame, openFrontCamera } from './camera';
import { FaceEnrollPage } from './FaceEnrollPage';
import type { ScanSession } from './scan-session';
import { SelfiePutError, uploadSelfie } from './upload-selfie';

const fake = vi.hoisted(() => ({ api: {} }));
vi.mock('../../core/api/get-service-api', () => ({
  getServiceApi: () => fake.api,
  installApiFactory: () => undefined,
}));
vi.mock('./camera', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./camera')>()),
  openFrontCamera: vi.fn(),
  captureFrame: vi.fn(),
}));
vi.mock('./upload-selfie', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./upload-selfie')>()),
  uploadSelfie: vi.fn(),
}));

const PROFILE = { name: 'Ada', emailVerified: true, hasFace: false } as UserProfile;
const stopTrack = vi.fn();
const STREAM = { getTracks: () => [{ stop: stopTrack }] } as unknown as MediaStream;

function serve(profile: UserProfile | Error, session: ScanSession) {
  const face = {
    enrollMe: vi.fn(() => Promise.resolve({ id: session.id })),
    getSession: vi.fn(() => Promise.resolve(session)),
  };
  fake.api = {
    auth: {
      profile: () =>
        profile instanceof Error ? Promise.reject(profile) : Promise.resolve(profile),
    },
    face,
  };
  return face;
}

function open(path = '/face-enroll') {
  return renderScreens(path, { '/face-enroll': <FaceEnrollPage /> });
}

async function captureSelfie(user: ReturnType<typeof open>) {
  await user.click(await screen.findByRole('button', { name: 'Allow camera' }));
  expect(await screen.findByLabelText('Front camera preview')).toBeInTheDocument();
  expect(screen.getByText('Center your face in the oval and look at the camera.')).toBeVisible();
  await user.click(screen.getByRole('button', { name: 'Capture photo' }));
}

beforeEach(() => {
  vi.clearAllMocks();
  URL.createObjectURL = vi.fn(() => 'blob:selfie');
  URL.revokeObjectURL = vi.fn();
  vi.mocked(openFrontCamera).mockResolvedValue(STREAM);
  vi.mocked(captureFrame).mockResolvedValue(
    new File(['jpeg'], 'selfie-1.jpg', { type: 'image/jpeg' }),
  );
  vi.mocked(uploadSelfie).mockResolvedValue('file-1');
});

describe('on arrival', () => {
  it.each([
    [{ ...PROFILE, emailVerified: false }, '/face-enroll', '/verify-email'],
    [
      { ...PROFILE, emailVerified: false, verified: true, hasFace: true },
      '/face-enroll',
      '/photos',
    ],
    [{ ...PROFILE, hasFace: true }, '/face-enroll?next=%2Fevents', '/events'],
    [
      new ApiError(401, { code: 'UNAUTHORIZED', message: 'no', traceId: '' }),
      '/face-enroll',
      '/login',
    ],
  ])('sends %o on from %s to %s', async (profile, from, to) => {
    serve(profile, { id: 's', status: 'pending', matchCount: 0 });
    open(from);
    expect(await screen.findByTestId('landed')).toHaveTextContent(to);
  });
});

describe('enrolment', () => {
  it('captures, uploads, enrols and continues to next', async () => {
    const face = serve(PROFILE, { id: 's1', status: 'completed', matchCount: 0 });
    const user = open('/face-enroll?next=%2Fevents');
    expect(await screen.findByText('Last step')).toBeInTheDocument();
    await captureSelfie(user);
    expect(await screen.findByText(/Your face identity is set up/)).toBeInTheDocument();
    expect(uploadSelfie).toHaveBeenCalledWith(expect.objectContaining({ name: 'selfie-1.jpg' }));
    expect(face.enrollMe).toHaveBeenCalledWith('file-1');
    expect(stopTrack).toHaveBeenCalled();
    await user.click(screen.getByRole('button', { name: 'Continue' }));
    expect(await screen.findByTestId('landed')).toHaveTextContent('/events');
  });

  it('shows the working phase over the picture and ignores a second capture', async () => {
    let finishUpload: (id: string) => void = () => undefined;
    vi.mocked(uploadSelfie).mockReturnValue(
      new Promise((resolve) => {
        finishUpload = resolve;
      }),
    );
    serve(PROFILE, { id: 's1', status: 'completed', matchCount: 0 });
    const user = open();
    await captureSelfie(user);
    expect(await screen.findByText('Uploading photo')).toBeInTheDocument();
    expect(screen.getByText('Processing your photo…')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Capture photo' })).toBeDisabled();
    finishUpload('file-1');
    expect(await screen.findByText(/Your face identity is set up/)).toBeInTheDocument();
    expect(captureFrame).toHaveBeenCalledTimes(1);
  });

  it.each([
    [
      'a failed session, mapped',
      () => undefined,
      { error: 'NO FACE DETECTED' },
      'We could not see your face clearly. Try again with better light.',
    ],
    [
      'a refused upload',
      () => vi.mocked(uploadSelfie).mockRejectedValue(new SelfiePutError(403)),
      {},
      'Upload failed (HTTP 403)',
    ],
    [
      'a frame not yet there',
      () => vi.mocked(captureFrame).mockResolvedValue(null),
      {},
      'Could not capture a photo. Please try again.',
    ],
  ])('fails on %s and offers another try', async (_case, arrange, extra, text) => {
    arrange();
    serve(PROFILE, { id: 's1', status: 'failed', matchCount: 0, ...extra });
    const user = open();
    await captureSelfie(user);
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    // No support address is set for this build: the web site's contact page, never a made-up one.
    expect(screen.getByRole('link', { name: 'Contact us' })).toHaveAttribute('href', '/contact');
    await user.click(screen.getByRole('button', { name: 'Try again' }));
    expect(screen.getByRole('button', { name: 'Allow camera' })).toBeInTheDocument();
  });

  it('names the platform error when the camera is refused', async () => {
    vi.mocked(openFrontCamera).mockRejectedValue(
      new DOMException('Permission denied', 'NotAllowedError'),
    );
    serve(PROFILE, { id: 's1', status: 'pending', matchCount: 0 });
    const user = open();
    await user.click(await screen.findByRole('button', { name: 'Allow camera' }));
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent(
      'We could not access your camera. Allow camera access in your browser and try again.',
    );
    expect(alert).toHaveTextContent('NotAllowedError: Permission denied');
  });

  it('lets people skip, and stops the camera when they do', async () => {
    serve(PROFILE, { id: 's1', status: 'pending', matchCount: 0 });
    const user = open();
    await user.click(await screen.findByRole('button', { name: 'Allow camera' }));
    await screen.findByLabelText('Front camera preview');
    await user.click(screen.getByRole('button', { name: 'Skip for now' }));
    expect(await screen.findByTestId('landed')).toHaveTextContent('/photos');
    await waitFor(() => {
      expect(stopTrack).toHaveBeenCalled();
    });
  });
});
