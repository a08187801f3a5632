// Browser check of "Load more" on the library and album screens against the real
// local service: with 205 photos in an album, a photo deleted behind the page's
// back after the first page hides no other photo from the next page, and a photo
// uploaded meanwhile shows at most once. Fails on any console error.
import { launchBrowser, startService } from './local-service.js';
import { runSteps } from './run-steps.js';

const PHOTOS = 205;

const service = await startService();
const { context, close } = await launchBrowser();
const origin = service.origin;
const owner = await service.signUp('Paige Pager');
await context.addInitScript((token) => {
  if (localStorage.getItem('lumeno.desktop.refresh_token.dev') === null) {
    localStorage.setItem('lumeno.desktop.refresh_token.dev', token);
  }
}, owner.refreshToken);
const page = await context.newPage();
const errors = [];
page.on('console', (message) => {
  if (message.type() === 'error') errors.push(message.text());
});
page.on('pageerror', (error) => errors.push(error.message));

const api = (method, path, body) => service.api(method, path, body, owner.accessToken);
/** File name → id of every photo uploaded. */
const ids = new Map();
let albumId = '';
let libraryDeleted = '';
let photo = Buffer.alloc(0);

/** A small real JPEG, drawn once by the page's canvas. */
async function drawJpeg() {
  await page.goto(`${origin}/`);
  const base64 = await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = 32;
    canvas.height = 24;
    const context2d = canvas.getContext('2d');
    context2d.fillStyle = '#3a7';
    context2d.fillRect(0, 0, 32, 24);
    return canvas.toDataURL('image/jpeg', 0.9).split(',')[1];
  });
  return Buffer.from(base64, 'base64');
}

/** One photo through the upload protocol: intent, PUT, confirm. */
async function upload(name) {
  const intent = await api('POST', '/uploads/intent', {
    filename: name,
    mimeType: 'image/jpeg',
    sizeBytes: photo.length,
    albumId,
  });
  const put = await fetch(intent.uploadUrl, {
    method: 'PUT',
    headers: intent.headers,
    body: photo,
  });
  if (!put.ok) throw new Error(`PUT ${name}: ${String(put.status)}`);
  await api('POST', `/uploads/${intent.fileId}/confirm`);
  ids.set(name, intent.fileId);
}

/** The names the grid shows, in order. */
async function shown(selector) {
  return page
    .locator(selector)
    .evaluateAll((nodes) => nodes.map((n) => n.getAttribute('aria-label')));
}

/** Presses "Load more" and waits for the grid to grow past `count` or the button to go. */
async function loadMore(selector, count) {
  await page.getByRole('button', { name: 'Load more' }).click();
  await page.waitForFunction(
    ([s, n]) =>
      document.querySelectorAll(s).length > n &&
      ![...document.querySelectorAll('button')].some((b) => b.textContent === 'Loading…'),
    [selector, count],
  );
}

/** Every photo uploaded shows exactly once, the deleted one included (the page still holds it). */
function assertEveryPhotoOnce(names) {
  const twice = names.filter((name, i) => names.indexOf(name) !== i);
  if (twice.length > 0) throw new Error(`shown twice: ${twice.join(', ')}`);
  const missing = [...ids.keys()].filter((name) => !names.includes(name));
  if (missing.length > 0) throw new Error(`hidden: ${missing.join(', ')}`);
}

const steps = [
  async function uploadPhotos() {
    photo = await drawJpeg();
    albumId = (await api('POST', '/albums', { name: 'Paged', visibility: 'private' })).id;
    for (let n = 1; n <= PHOTOS; n += 1) await upload(`p${String(n).padStart(3, '0')}.jpg`);
  },

  async function libraryHidesNothingAfterADeletion() {
    const tile = '.photo-tile[aria-label]';
    await page.goto(`${origin}/photos/all`);
    await page.getByText('200 photos loaded').waitFor({ timeout: 20_000 });
    const first = await shown(tile);
    libraryDeleted = first[0];
    await api('DELETE', `/files/${ids.get(libraryDeleted)}`);
    await loadMore(tile, 200);
    await page.getByRole('button', { name: 'Load more' }).waitFor({ state: 'detached' });
    assertEveryPhotoOnce(await shown(tile));
  },

  async function albumHidesAndRepeatsNothing() {
    const card = '.album-photo__open';
    // The library's deletion is undone, so the album starts with every photo.
    await api('POST', `/files/${ids.get(libraryDeleted)}/restore`);
    await page.goto(`${origin}/photos/albums/${albumId}`);
    await page.locator(card).nth(99).waitFor({ timeout: 20_000 });
    const first = await shown(card);
    await api('DELETE', `/files/${ids.get(first[1])}/permanent`);
    await loadMore(card, 100);
    await upload('p206.jpg');
    await loadMore(card, 199);
    await page.getByRole('button', { name: 'Load more' }).waitFor({ state: 'detached' });
    const names = await shown(card);
    // The photo uploaded meanwhile may show or not, but never twice.
    const known = names.filter((name) => name !== 'p206.jpg');
    ids.delete('p206.jpg');
    assertEveryPhotoOnce(known);
    if (names.length - known.length > 1) throw new Error('p206.jpg shown twice');
  },
];

await runSteps(steps, {
  errors,
  cleanup: async () => {
    await close();
    await service.stop();
  },
});
