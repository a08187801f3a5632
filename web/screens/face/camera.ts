// The camera of the enrolment screen: the front camera as a live stream, a
// still taken from it (longer side at most 1280 pixels, never enlarged, JPEG
// at 0.92), and stopping every track when the picture is no longer needed.

export const CAPTURE_MAX_EDGE = 1280;
export const CAPTURE_QUALITY = 0.92;

/** Video only, the user-facing camera, asked for at up to 1280 by 1280. */
export const FRONT_CAMERA: MediaStreamConstraints = {
  audio: false,
  video: {
    facingMode: 'user',
    width: { ideal: CAPTURE_MAX_EDGE },
    height: { ideal: CAPTURE_MAX_EDGE },
  },
};

export function openFrontCamera(): Promise<MediaStream> {
  // Absent outside a secure page or where the webview offers no media devices.
  const devices = navigator.mediaDevices as MediaDevices | undefined;
  if (devices === undefined) {
    return Promise.reject(new Error('This window offers no camera access.'));
  }
  return devices.getUserMedia(FRONT_CAMERA);
}

export function stopCamera(stream: MediaStream | null): void {
  for (const track of stream?.getTracks() ?? []) track.stop();
}

/** The size of a still taken from a frame of this size; null for a frame with no size yet. */
export function captureSize(
  width: number,
  height: number,
): { width: number; height: number } | null {
  if (!(width > 0) || !(height > 0)) return null;
  const scale = Math.min(1, CAPTURE_MAX_EDGE / Math.max(width, height));
  return {
    width: Math.max(1, Math.round(width * scale)),
    height: Math.max(1, Math.round(height * scale)),
  };
}

export function selfieName(now: number = Date.now()): string {
  return `selfie-${String(now)}.jpg`;
}

/** The current frame of the video as a JPEG file; null when the video has no frame yet. */
export async function captureFrame(video: HTMLVideoElement): Promise<File | null> {
  const size = captureSize(video.videoWidth, video.videoHeight);
  if (size === null) return null;
  const canvas = document.createElement('canvas');
  canvas.width = size.width;
  canvas.height = size.height;
  const context = canvas.getContext('2d');
  if (context === null) return null;
  context.imageSmoothingQuality = 'high';
  context.drawImage(video, 0, 0, size.width, size.height);
  const blob = await new Promise<Blob | null>((resolve) => {
    canvas.toBlob(resolve, 'image/jpeg', CAPTURE_QUALITY);
  });
  if (blob === null) return null;
  return new File([blob], selfieName(), { type: 'image/jpeg' });
}
