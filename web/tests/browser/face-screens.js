// Browser check of the face screens against the real local service, with
// Chromium's fake camera: enrolment takes a real frame from the camera,
// uploads it and ends with the service's honest failure; the library and
// album scans upload a selfie and show how their sessions ended. The selfies
// stay out of the library, the home's recent photos and the storage used.
// Fails on any console error along the way.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { startService } from './local-service.js';
import { runSteps } from './run-steps.js';

// The service keeps no face matcher, and says so.
const NO_MATCHER = 'Face matching is not available on this server, so no photos could be matched.';

const service = await startService();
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
    // A moving test picture stands in for the camera, and its prompt is answered "allow".
    '--use-fake-device-for-media-stream',
    '--use-fake-ui-for-media-stream',
  ],
});
const account = await service.signUp('Hedy Lamarr');
await context.addInitScript((token) => {
  if (localStorage.getItem('lumeno.desktop.refresh_token.dev') === null) {
    localStorage.setItem('lumeno.desktop.refresh_token.dev', token);
  }
}, account.refreshToken);
const origin = service.origin;

const errors = [];
const page = await context.newPage();
page.on('console', (message) => {
  if (message.type() === 'error') errors.push(message.text());
});
page.on('pageerror', (error) => errors.push(error.message));

// A small JPEG made by the page itself, as a selfie to choose.
async function selfieFile() {
  const base64 = await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = 320;
    canvas.height = 240;
    const context2d = canvas.getContext('2d');
    context2d.fillStyle = '#d9a58c';
    context2d.fillRect(0, 0, 320, 240);
    return canvas.toDataURL('image/jpeg', 0.9).split(',')[1];
  });
  return { name: 'me.jpg', mimeType: 'image/jpeg', buffer: Buffer.from(base64, 'base64') };
}

/** The upload intent the page sends for its next selfie. */
function nextIntent() {
  return page
    .waitForRequest((r) => r.method() === 'POST' && r.url().endsWith('/uploads/intent'))
    .then((r) => r.postDataJSON());
}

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
    await page.getByRole('alert').getByText(NO_MATCHER).waitFor();
    // The service names no support address here: the help goes to the site's contact page.
    await page.getByRole('link', { name: 'Contact us' }).waitFor();
    // The camera is off once the frame is taken.
    const live = await page.evaluate(() => {
      const stream = document.querySelector('video')?.srcObject;
      return (
        stream instanceof MediaStream && stream.getTracks().some((t) => t.readyState === 'live')
      );
    });
    if (live) throw new Error('the camera is still on');

    const selfie = await intent;
    if (
      !/^selfie-\d+\.jpg$/.test(selfie.filename) ||
      selfie.mimeType !== 'image/jpeg' ||
      selfie.purpose !== 'selfie'
    ) {
      throw new Error(`unexpected selfie ${JSON.stringify(selfie)}`);
    }
    console.log(`  camera frame ${size.join('×')}, selfie ${String(selfie.sizeBytes)} bytes`);
    await page.getByRole('button', { name: 'Try again' }).click();
    await page.getByRole('button', { name: 'Allow camera' }).waitFor();
  },

  async function scanTheLibrary() {
    await page.goto(`${origin}/photos/scan`);
    await page.getByRole('heading', { name: 'Face scan' }).waitFor();
    await page.locator('input[type=file]').setInputFiles(await selfieFile());
    await page.getByRole('img', { name: 'Selected selfie' }).waitFor();
    const intent = nextIntent();
    await page.getByRole('button', { name: 'Find matches' }).click();
    await page.getByRole('alert').getByText(NO_MATCHER).waitFor();
    const selfie = await intent;
    if (selfie.filename !== 'me.jpg' || selfie.purpose !== 'selfie')
      throw new Error(`unexpected selfie ${JSON.stringify(selfie)}`);
  },

  async function scanOneAlbumThenReopenIt() {
    const album = await service.api(
      'POST',
      '/albums',
      { name: 'Garden party', visibility: 'private' },
      account.accessToken,
    );
    await page.goto(`${origin}/photos/albums/${album.id}/scan`);
    await page.locator('input[type=file]').setInputFiles(await selfieFile());
    await page.getByRole('img', { name: 'Selfie preview' }).waitFor();
    await page.getByRole('button', { name: 'Find my photos' }).click();
    const panel = page.getByRole('region', { name: 'Scan result' });
    await panel.getByRole('heading', { name: 'Scan failed' }).waitFor();
    await panel.getByText(NO_MATCHER).waitFor();

    const { scans } = await service.api('GET', '/scan?limit=1', undefined, account.accessToken);
    await page.goto(`${origin}/photos/scan/${scans[0].id}`);
    await page.getByText(/^Ran /).waitFor();
    await panel.getByRole('heading', { name: 'Scan failed' }).waitFor();
  },

  // Three selfies went up; none is a library photo.
  async function selfiesStayOutOfTheLibrary() {
    const as = (path) => service.api('GET', path, undefined, account.accessToken);
    const { files } = await as('/files?limit=100');
    const me = await as('/users/me');
    if (files.length !== 0 || me.storage.usedBytes !== 0)
      throw new Error(`${String(files.length)} files, ${String(me.storage.usedBytes)} bytes used`);
    await page.goto(`${origin}/photos`);
    await page.getByText('Your memories will appear here.').waitFor();
    await page.goto(`${origin}/photos/all`);
    await page.getByText('No photos yet').waitFor();
  },
];

await runSteps(steps, {
  errors,
  cleanup: async () => {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
    await service.stop();
  },
});
