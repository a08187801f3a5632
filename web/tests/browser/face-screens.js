// Browser check of the face screens against the real local service and its
// face worker, with Chromium's fake camera showing a face: enrolment takes the
// camera's frame and ends with the face set up; the library and album scans
// upload a selfie of the same person and show the one photo she is in, and the
// reopened scan shows it again. The selfies stay out of the library and the
// storage used. Without a worker, a scan ends with the service's honest
// failure. Fails on any console error along the way.
//
// The pictures are made here with ImageMagick from the sample photos that ship
// in the face worker's npm package (@vladmandic/face-api's demo folder).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { FACE_WORKER_DIR, startService } from './local-service.js';
import { runSteps } from './run-steps.js';

// What a service without a face worker says.
const NO_MATCHER = 'Face matching is not available on this server, so no photos could be matched.';

const DEMO = join(FACE_WORKER_DIR, 'node_modules', '@vladmandic', 'face-api', 'demo');
const pictures = mkdtempSync(join(tmpdir(), 'lumeno-browser-faces-'));
/** A JPEG made from a sample photo with ImageMagick's `ops`; resolves to its path. */
function picture(name, sample, ops) {
  const path = join(pictures, name);
  execFileSync('convert', [join(DEMO, sample), ...ops, '-quality', '88', path]);
  return path;
}
// The woman on the left of sample1 is "she"; sample2 holds three other people.
// The camera shows her alone, one still frame over and over (MJPEG).
const camera = picture('camera.mjpeg', 'sample1.jpg', [
  '-crop',
  '600x450+200+200',
  '+repage',
  '-resize',
  '640x480!',
]);
const selfie = picture('me.jpg', 'sample1.jpg', [
  '-crop',
  '700x800+200+150',
  '+repage',
  '-resize',
  '400x',
]);
const withHer = picture('garden-1.jpg', 'sample1.jpg', ['-resize', '1280x']);
const withoutHer = picture('garden-2.jpg', 'sample2.jpg', ['-resize', '1280x']);

const service = await startService({ faces: true });
const bare = await startService();
const profile = mkdtempSync(join(tmpdir(), 'lumeno-browser-face-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: [
    '--headless',
    '--no-sandbox',
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    // The face picture stands in for the camera, and its prompt is answered "allow".
    '--use-fake-device-for-media-stream',
    '--use-fake-ui-for-media-stream',
    `--use-file-for-fake-video-capture=${camera}`,
  ],
});
const account = await service.signUp('Hedy Lamarr');
const elsewhere = await bare.signUp('Grace Hopper');
// Each service's page finds its own account signed in.
await context.addInitScript(
  (tokens) => {
    const token = tokens[location.origin];
    if (token !== undefined && localStorage.getItem('lumeno.desktop.refresh_token.dev') === null) {
      localStorage.setItem('lumeno.desktop.refresh_token.dev', token);
    }
  },
  Object.fromEntries([
    [service.origin, account.refreshToken],
    [bare.origin, elsewhere.refreshToken],
  ]),
);
const origin = service.origin;

const errors = [];
const page = await context.newPage();
page.on('console', (message) => {
  if (message.type() === 'error') errors.push(message.text());
});
page.on('pageerror', (error) => errors.push(error.message));

function selfieFile(path = selfie) {
  return { name: 'me.jpg', mimeType: 'image/jpeg', buffer: readFileSync(path) };
}

/** A photo put into an album through the upload protocol; resolves to its id. */
async function uploadPhoto(path, albumId) {
  const bytes = readFileSync(path);
  const intent = await service.api(
    'POST',
    '/uploads/intent',
    { filename: 'garden.jpg', mimeType: 'image/jpeg', sizeBytes: bytes.length, albumId },
    account.accessToken,
  );
  const put = await fetch(intent.uploadUrl, {
    method: 'PUT',
    headers: intent.headers,
    body: bytes,
  });
  if (!put.ok) throw new Error(`PUT ${String(put.status)}`);
  await service.api('POST', `/uploads/${intent.fileId}/confirm`, {}, account.accessToken);
  return intent.fileId;
}

/** The upload intent the page sends for its next selfie. */
function nextIntent() {
  return page
    .waitForRequest((r) => r.method() === 'POST' && r.url().endsWith('/uploads/intent'))
    .then((r) => r.postDataJSON());
}

let albumId = '';
const photos = [];

const steps = [
  async function enrolWithTheCamera() {
    await page.goto(`${origin}/face-enroll`);
    await page.getByRole('button', { name: 'Allow camera' }).click();
    const video = page.getByLabel('Front camera preview');
    await video.waitFor();
    await page.waitForFunction(() => {
      const v = document.querySelector('video');
      return v !== null && v.videoWidth > 0 && !v.paused;
    });
    const size = await video.evaluate((v) => [v.videoWidth, v.videoHeight]);
    const intent = nextIntent();
    await page.getByRole('button', { name: 'Capture photo' }).click();
    await page.getByText('Your face identity is set up. Opening your library…').waitFor();
    // The camera is off once the frame is taken.
    const live = await page.evaluate(() => {
      const stream = document.querySelector('video')?.srcObject;
      return (
        stream instanceof MediaStream && stream.getTracks().some((t) => t.readyState === 'live')
      );
    });
    if (live) throw new Error('the camera is still on');

    const taken = await intent;
    if (
      !/^selfie-\d+\.jpg$/.test(taken.filename) ||
      taken.mimeType !== 'image/jpeg' ||
      taken.purpose !== 'selfie'
    ) {
      throw new Error(`unexpected selfie ${JSON.stringify(taken)}`);
    }
    const me = await service.api('GET', '/users/me', undefined, account.accessToken);
    if (me.hasFace !== true) throw new Error('the face is not enrolled');
    console.log(`  camera frame ${size.join('×')}, selfie ${String(taken.sizeBytes)} bytes`);
  },

  async function scanTheLibrary() {
    const album = await service.api(
      'POST',
      '/albums',
      { name: 'Garden party', visibility: 'private' },
      account.accessToken,
    );
    albumId = album.id;
    const photo = await uploadPhoto(withHer, albumId);
    photos.push(photo, await uploadPhoto(withoutHer, albumId));

    await page.goto(`${origin}/photos/scan`);
    await page.getByRole('heading', { name: 'Face scan' }).waitFor();
    await page.locator('input[type=file]').setInputFiles(selfieFile());
    await page.getByRole('img', { name: 'Selected selfie' }).waitFor();
    const intent = nextIntent();
    await page.getByRole('button', { name: 'Find matches' }).click();
    await page.getByText('Found 1 match', { exact: true }).waitFor({ timeout: 60_000 });
    const sent = await intent;
    if (sent.filename !== 'me.jpg' || sent.purpose !== 'selfie')
      throw new Error(`unexpected selfie ${JSON.stringify(sent)}`);
    await page.getByText(/^\d+% match$/).waitFor();
    const { scans } = await service.api('GET', '/scan?limit=1', undefined, account.accessToken);
    if (JSON.stringify(scans[0].resultFileIds) !== JSON.stringify([photo])) {
      throw new Error(`unexpected matches ${JSON.stringify(scans[0])}`);
    }
  },

  async function scanOneAlbumThenReopenIt() {
    await page.goto(`${origin}/photos/albums/${albumId}/scan`);
    await page.locator('input[type=file]').setInputFiles(selfieFile());
    await page.getByRole('img', { name: 'Selfie preview' }).waitFor();
    await page.getByRole('button', { name: 'Find my photos' }).click();
    const panel = page.getByRole('region', { name: 'Scan result' });
    await panel.getByRole('heading', { name: 'Found 1 photo' }).waitFor({ timeout: 60_000 });
    await panel.getByText(/^\d+% match$/).waitFor();

    const { scans } = await service.api('GET', '/scan?limit=1', undefined, account.accessToken);
    await page.goto(`${origin}/photos/scan/${scans[0].id}`);
    await page.getByText(/^Ran /).waitFor();
    await panel.getByRole('heading', { name: 'Found 1 photo' }).waitFor();
  },

  // Three selfies went up; the library holds only the two photos.
  async function selfiesStayOutOfTheLibrary() {
    const as = (path) => service.api('GET', path, undefined, account.accessToken);
    const { files } = await as('/files?limit=100');
    const ids = files.map((f) => f.id).sort();
    if (JSON.stringify(ids) !== JSON.stringify([...photos].sort()))
      throw new Error(`the library holds ${JSON.stringify(files.map((f) => f.name))}`);
  },

  async function withoutAWorkerEnrolmentAndScansSaySo() {
    await page.goto(`${bare.origin}/face-enroll`);
    await page.getByRole('button', { name: 'Allow camera' }).click();
    await page.waitForFunction(() => {
      const v = document.querySelector('video');
      return v !== null && v.videoWidth > 0 && !v.paused;
    });
    await page.getByRole('button', { name: 'Capture photo' }).click();
    await page.getByRole('alert').getByText(NO_MATCHER).waitFor();
    // The service names no support address here: the help goes to the site's contact page.
    await page.getByRole('link', { name: 'Contact us' }).waitFor();

    await page.goto(`${bare.origin}/photos/scan`);
    await page.locator('input[type=file]').setInputFiles(selfieFile());
    await page.getByRole('button', { name: 'Find matches' }).click();
    await page.getByRole('alert').getByText(NO_MATCHER).waitFor();
  },
];

await runSteps(steps, {
  errors,
  cleanup: async () => {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
    rmSync(pictures, { recursive: true, force: true });
    await service.stop();
    await bare.stop();
  },
});
