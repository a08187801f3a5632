// Browser check of the clicks on the album and photo screens that could lose photos or mislead,
// against the real local service: leaving during "Add photos" asks first and says what did not
// go up; a touch near a photo's corner removes nothing unasked; the viewer's delete confirmation
// is readable; covers, the album's count, the header's Back link, a broken thumbnail, the viewer
// on a phone, and what a member's menus offer.
import { launchBrowser, startService } from './local-service.js';
import { runSteps } from './run-steps.js';

const service = await startService();
const origin = service.origin;
const owner = await service.signUp('Olive Owner');
const editor = await service.signUp('Eddie Editor');
const errors = [];
const browsers = [];

/** The refresh token of a new session of the account: pages side by side on one rotating token
 * would replay a spent one and end the session. */
async function newSession(email) {
  await service.api('POST', '/auth/login/otp/request', { identifier: email, turnstileToken: '' });
  const tokens = await service.api('POST', '/auth/login/otp/verify', {
    identifier: email,
    otp: await service.lastCode(email),
    turnstileToken: '',
  });
  return tokens.refreshToken;
}

/** A page signed in as `account` on a session of its own; `options` go to the browser context
 * (touch, viewport). */
async function pageFor(account, options = {}) {
  const browser = await launchBrowser(options);
  browsers.push(browser);
  await browser.context.addInitScript(
    (token) => {
      if (localStorage.getItem('lumeno.desktop.refresh_token.dev') === null) {
        localStorage.setItem('lumeno.desktop.refresh_token.dev', token);
      }
    },
    await newSession(account.email),
  );
  const page = await browser.context.newPage();
  page.on('console', (message) => {
    // Refused requests (a route this check breaks on purpose) log a line of their own.
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) {
      errors.push(message.text());
    }
  });
  page.on('pageerror', (error) => errors.push(error.message));
  return page;
}

/** `count` distinct small JPEGs, drawn by the page's canvas. */
async function jpegs(page, prefix, count, size = 96) {
  const encoded = await page.evaluate(
    ([n, s]) =>
      Array.from({ length: n }, (_, i) => {
        const canvas = document.createElement('canvas');
        canvas.width = s;
        canvas.height = s;
        const context = canvas.getContext('2d');
        context.fillStyle = `hsl(${String((i * 37) % 360)} 70% 50%)`;
        context.fillRect(0, 0, s, s);
        context.fillStyle = `hsl(${String((i * 11) % 360)} 60% 80%)`;
        context.fillRect(i % s, 0, 3, s);
        return canvas.toDataURL('image/jpeg', 0.8).split(',')[1];
      }),
    [count, size],
  );
  return encoded.map((base64, i) => ({
    name: `${prefix}-${String(i + 1).padStart(3, '0')}.jpg`,
    mimeType: 'image/jpeg',
    buffer: Buffer.from(base64, 'base64'),
  }));
}

/** The upload protocol from here: intent, PUT, confirm; resolves to the file id. */
async function uploadDirect(token, albumId, file) {
  const intent = await service.api(
    'POST',
    '/uploads/intent',
    { filename: file.name, mimeType: file.mimeType, sizeBytes: file.buffer.length, albumId },
    token,
  );
  const put = await fetch(intent.uploadUrl, {
    method: 'PUT',
    headers: intent.headers,
    body: file.buffer,
  });
  if (!put.ok) throw new Error(`PUT ${file.name}: ${String(put.status)}`);
  await service.api('POST', `/uploads/${intent.fileId}/confirm`, undefined, token);
  return intent.fileId;
}

async function newAlbum(name) {
  const album = await service.api('POST', '/albums', { name }, owner.accessToken);
  return album.id;
}

async function albumRecord(albumId, token = owner.accessToken) {
  return service.api('GET', `/albums/${albumId}`, undefined, token);
}

/** Holds every storage PUT for `ms`, so an upload run lasts long enough to be interrupted. */
async function slowStorage(page, ms) {
  await page.route('**/storage/uploads/**', async (route) => {
    await new Promise((resolve) => setTimeout(resolve, ms));
    // A transfer stopped meanwhile has no route left to continue.
    await route.continue().catch(() => undefined);
  });
}

/** The WCAG contrast ratio of an element's text against the first opaque background behind it. */
async function contrastOf(locator) {
  return locator.evaluate((element) => {
    const rgb = (text) => (text.match(/[\d.]+/g) ?? []).map(Number);
    const luminance = ([r, g, b]) => {
      const lin = (c) => {
        const v = c / 255;
        return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
      };
      return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
    };
    let back = null;
    for (let node = element; node !== null; node = node.parentElement) {
      const colour = rgb(getComputedStyle(node).backgroundColor);
      if (colour.length === 3 || (colour.length === 4 && colour[3] === 1)) {
        back = colour.slice(0, 3);
        break;
      }
    }
    const front = luminance(rgb(getComputedStyle(element).color));
    const behind = luminance(back ?? [255, 255, 255]);
    return (Math.max(front, behind) + 0.05) / (Math.min(front, behind) + 0.05);
  });
}

const ownerPage = await pageFor(owner);
const ALBUM = `Harbour ${String(Date.now()).slice(-5)}`;
let albumId = '';
let files = [];

function albumCard(page, name) {
  return page
    .locator('.album-card')
    .filter({ has: page.getByRole('heading', { name, exact: true }) });
}

async function openAddPhotos(page, picked, name) {
  await page.getByRole('button', { name: 'Add photos' }).click();
  const dialog = page.getByRole('dialog', { name: 'Add photos' });
  await dialog.getByText(`They upload straight into ${name}.`, { exact: false }).waitFor();
  await dialog.getByTestId('browse-files').setInputFiles(picked);
  return dialog;
}

const steps = [
  async function backDuringAddPhotosAsksAndCanStay() {
    const page = ownerPage;
    albumId = await newAlbum(ALBUM);
    await page.goto(`${origin}/photos/albums`);
    await page.getByRole('link', { name: `${ALBUM}, 0 photos` }).click();
    await page.getByText('No photos in this album yet').waitFor();
    await slowStorage(page, 250);
    const picked = await jpegs(page, 'stay', 24);
    const dialog = await openAddPhotos(page, picked, ALBUM);
    await dialog.getByText(/ [1-9]\d*\/24 ·/).waitFor({ timeout: 30_000 });
    await page.evaluate(() => {
      history.back();
    });
    const ask = page.getByRole('dialog', { name: 'Photos are still uploading' });
    await ask.waitFor({ timeout: 5000 });
    await ask.getByRole('button', { name: 'Stay' }).click();
    await dialog.getByText(`24 photos added to ${ALBUM}`).waitFor({ timeout: 60_000 });
    if (!page.url().endsWith(`/photos/albums/${albumId}`)) throw new Error(`left: ${page.url()}`);
    const record = await albumRecord(albumId);
    if (record.photoCount !== 24) throw new Error(`the album holds ${String(record.photoCount)}`);
    await dialog.getByRole('button', { name: 'Done' }).click();
  },

  async function leavingDuringAddPhotosSaysWhatDidNotGoUp() {
    const page = ownerPage;
    const picked = await jpegs(page, 'leave', 30, 120);
    const dialog = await openAddPhotos(page, picked, ALBUM);
    await dialog.getByText(/ [1-9]\d*\/30 ·/).waitFor({ timeout: 30_000 });
    // An in-app link, not only the browser's Back.
    await page.evaluate(() => {
      history.back();
    });
    const ask = page.getByRole('dialog', { name: 'Photos are still uploading' });
    await ask.getByRole('button', { name: 'Leave anyway' }).click();
    const notice = page.getByText(/^\d+ of 30 photos were not added to /);
    await notice.waitFor({ timeout: 30_000 });
    const missing = Number((await notice.textContent()).split(' ')[0]);
    await page.waitForURL(`${origin}/photos/albums`);
    const record = await albumRecord(albumId);
    if (missing === 0 || record.photoCount !== 24 + 30 - missing) {
      throw new Error(`said ${String(missing)} missing, the album holds ${record.photoCount}`);
    }
    await page.unroute('**/storage/uploads/**');
  },

  async function fillTheAlbumPastOnePage() {
    const page = ownerPage;
    const record = await albumRecord(albumId);
    const extra = await jpegs(page, 'more', 110 - record.photoCount);
    for (const file of extra) await uploadDirect(owner.accessToken, albumId, file);
    const listed = await service.api(
      'GET',
      `/files?albumId=${albumId}&limit=200`,
      undefined,
      owner.accessToken,
    );
    files = listed.files;
    await page.goto(`${origin}/photos/albums/${albumId}`);
    await page.getByRole('button', { name: files[0].name, exact: true }).waitFor();
  },

  async function touchNearACornerRemovesNothingUnasked() {
    const page = await pageFor(owner, { hasTouch: true, isMobile: true });
    await page.goto(`${origin}/photos/albums/${albumId}`);
    const victim = files[3];
    const before = (await albumRecord(albumId)).photoCount;
    const card = page.locator('.album-photo', { hasText: victim.name });
    await card.scrollIntoViewIfNeeded();
    const box = await card.locator('.album-photo__open').boundingBox();
    await page.touchscreen.tap(box.x + box.width - 12, box.y + box.height - 12);
    await page.waitForTimeout(500);
    const asked = page.getByRole('dialog', { name: /from this album\?$/ });
    if ((await asked.count()) > 0) {
      await asked.getByRole('button', { name: 'Cancel' }).click();
    } else {
      // The tap opened the photo instead.
      await page.keyboard.press('Escape');
    }
    const after = (await albumRecord(albumId)).photoCount;
    if (after !== before) throw new Error('the tap took the photo out of the album');
  },

  async function viewerDeleteConfirmationIsReadable() {
    const page = ownerPage;
    const target = files[5];
    await page.getByRole('button', { name: target.name, exact: true }).click();
    const viewer = page.getByRole('dialog', { name: target.name });
    await viewer.getByRole('button', { name: 'Delete' }).click();
    const confirm = page.getByRole('dialog', { name: 'Delete this photo?' });
    for (const part of [
      confirm.getByRole('heading', { name: 'Delete this photo?' }),
      confirm.getByRole('button', { name: 'Cancel' }),
    ]) {
      const ratio = await contrastOf(part);
      if (ratio < 4.5) throw new Error(`contrast ${ratio.toFixed(2)}:1`);
    }
    await confirm.getByRole('button', { name: 'Cancel' }).click();
    await page.keyboard.press('Escape');
  },

  async function retriesIntoAPinAlbumSendThePin() {
    const locked = await service.api(
      'POST',
      '/albums',
      { name: `Locked ${ALBUM}`, pin: '2468' },
      owner.accessToken,
    );
    await service.api(
      'PATCH',
      `/albums/${locked.id}/settings`,
      { uploadPolicy: 'participants' },
      owner.accessToken,
    );
    await service.api(
      'POST',
      `/albums/${locked.id}/members`,
      { email: editor.email, role: 'editor' },
      owner.accessToken,
    );
    const page = await pageFor(editor);
    await page.addInitScript((id) => {
      sessionStorage.setItem(`lumeno:album-pin:${id}`, '2468');
    }, locked.id);
    // The first transfer fails once, so the driver asks for a fresh upload slot.
    let failedOnce = false;
    await page.route('**/storage/uploads/**', async (route) => {
      if (failedOnce) return route.continue();
      failedOnce = true;
      return route.fulfill({ status: 500, body: 'storage hiccup' });
    });
    const refreshes = [];
    page.on('requestfinished', async (request) => {
      if (/\/uploads\/[^/]+\/intent$/.test(new URL(request.url()).pathname)) {
        const response = await request.response();
        refreshes.push({ pin: request.headers()['x-album-pin'], status: response?.status() });
      }
    });
    await page.goto(`${origin}/photos/albums/${locked.id}`);
    await page.getByRole('heading', { name: `Locked ${ALBUM}` }).waitFor();
    const dialog = await openAddPhotos(page, await jpegs(page, 'retry', 1), `Locked ${ALBUM}`);
    await dialog.getByText(`1 photo added to Locked ${ALBUM}`).waitFor({ timeout: 30_000 });
    if (refreshes.length === 0 || refreshes.some((r) => r.pin !== '2468' || r.status !== 200)) {
      throw new Error(`slot refreshes ${JSON.stringify(refreshes)}`);
    }
    const listed = await service.api(
      'GET',
      `/files?albumId=${locked.id}`,
      undefined,
      owner.accessToken,
    );
    if (listed.files.length !== 1) throw new Error(`${String(listed.files.length)} files`);
  },

  async function albumCountAndCoverComeFromTheService() {
    const page = ownerPage;
    await page.goto(`${origin}/photos/albums`);
    const card = albumCard(page, ALBUM);
    await card.locator('.album-card__cover img').waitFor();
    await page.goto(`${origin}/photos/albums/${albumId}`);
    await page.locator('.albums-toolbar').getByText('110 photos').waitFor();
  },

  async function setAsCoverFromThePhotoMenu() {
    const page = ownerPage;
    const first = await albumRecord(albumId);
    if (first.coverFileId !== files[0].id) {
      throw new Error(`cover ${String(first.coverFileId)}, first photo ${files[0].id}`);
    }
    const chosen = files[2];
    const card = page.locator('.album-photo', { hasText: chosen.name });
    // The photo's menu shows while the pointer is over the photo.
    await card.hover();
    await card.getByRole('button', { name: `Actions for ${chosen.name}` }).click();
    await page.getByRole('menuitem', { name: 'Set as cover' }).click();
    await page.getByText('Cover set').waitFor();
    await card.getByText('Cover', { exact: true }).waitFor();
    if ((await albumRecord(albumId)).coverFileId !== chosen.id) throw new Error('cover not kept');
    // And from the viewer.
    const other = files[4];
    await page.getByRole('button', { name: other.name, exact: true }).click();
    const viewer = page.getByRole('dialog', { name: other.name });
    await viewer.getByRole('button', { name: 'Set as cover' }).click();
    await page.getByText('Cover set').waitFor();
    await page.keyboard.press('Escape');
    if ((await albumRecord(albumId)).coverFileId !== other.id) throw new Error('viewer cover');
  },

  async function zoomedPhotoCanBeScrolledToEveryEdge() {
    const page = ownerPage;
    // A photo larger than the window, so each zoom level overflows the stage.
    const [big] = await jpegs(page, 'big', 1, 2400);
    await uploadDirect(owner.accessToken, albumId, big);
    await page.reload();
    await page.getByRole('button', { name: big.name, exact: true }).click();
    const viewer = page.getByRole('dialog', { name: big.name });
    await viewer.locator('img.photo-viewer__image').waitFor();
    await page.waitForFunction(() => document.querySelector('img.photo-viewer__image')?.complete);
    for (const level of ['200%', '300%', '400%']) {
      await page.keyboard.press('+');
      await page.keyboard.press('+');
      await viewer.getByText(level).waitFor();
      await page.waitForTimeout(200);
      const edges = await page.evaluate(() => {
        const stage = document.querySelector('.photo-viewer__scroller');
        const image = document.querySelector('img.photo-viewer__image');
        const at = (left, top) => {
          stage.scrollTo(left, top);
          const s = stage.getBoundingClientRect();
          const i = image.getBoundingClientRect();
          return {
            left: i.left - s.left,
            top: i.top - s.top,
            right: s.right - i.right,
            bottom: s.bottom - i.bottom,
            overflows: i.width > s.width || i.height > s.height,
          };
        };
        return { start: at(0, 0), end: at(stage.scrollWidth, stage.scrollHeight) };
      });
      // Scrolled to one end, that edge of the photo shows; to the other, the other edge.
      const { start, end } = edges;
      if (
        !start.overflows ||
        start.left < -1 ||
        start.top < -1 ||
        end.right < -1 ||
        end.bottom < -1
      ) {
        throw new Error(`at ${level}: ${JSON.stringify(edges)}`);
      }
    }
    await page.keyboard.press('Escape');
  },

  async function allImagesLeadsBackToAlbums() {
    const page = ownerPage;
    await page.goto(`${origin}/photos/all`);
    await page.getByRole('link', { name: 'Albums', exact: true }).first().waitFor();
    await page.locator('.page-header__back').click();
    await page.waitForURL(`${origin}/photos/albums`);
    await page.goto(`${origin}/photos/albums/${albumId}`);
  },

  async function backLinkStandsApartFromTheTitle() {
    const page = ownerPage;
    const back = page.locator('.page-header__back');
    const title = page.getByRole('heading', { name: ALBUM, level: 1 });
    const [b, t] = [await back.boundingBox(), await title.boundingBox()];
    const apart = b.y + b.height <= t.y + 1 || b.x + b.width + 8 <= t.x;
    if (!apart) throw new Error(`Back ${JSON.stringify(b)} against title ${JSON.stringify(t)}`);
  },

  async function brokenThumbnailShowsTheNoImageTile() {
    const page = ownerPage;
    const broken = files[1];
    await page.route(`**/storage/files/${broken.id}/**`, (route) => route.fulfill({ status: 404 }));
    await page.reload();
    const card = page.locator('.album-photo', { hasText: broken.name });
    await card.getByText('no image').waitFor();
    if ((await card.locator('img').count()) !== 0) throw new Error('the broken image is shown');
    await page.unroute(`**/storage/files/${broken.id}/**`);
  },

  async function viewerCoversTheGridOnAPhone() {
    const page = await pageFor(owner, { viewport: { width: 390, height: 844 } });
    await page.goto(`${origin}/photos/albums/${albumId}`);
    await page.getByRole('button', { name: files[0].name, exact: true }).click();
    const viewer = page.getByRole('dialog', { name: files[0].name });
    await viewer.locator('img.photo-viewer__image').waitFor();
    const shown = await page.evaluate(() => {
      const viewerElement = document.querySelector('.photo-viewer');
      const alpha = (getComputedStyle(viewerElement).backgroundColor.match(/[\d.]+/g) ?? [])[3];
      const outside = [];
      for (const [x, y] of [
        [5, 5],
        [385, 420],
        [195, 839],
        [5, 700],
      ]) {
        const hit = document.elementFromPoint(x, y);
        if (hit === null || !viewerElement.contains(hit)) outside.push([x, y, hit?.className]);
      }
      return { alpha: alpha === undefined ? 1 : Number(alpha), outside };
    });
    if (shown.alpha < 1 || shown.outside.length > 0) throw new Error(JSON.stringify(shown));
  },

  async function trashRestoresErasesAndEmpties() {
    const page = ownerPage;
    const [kept, erased, emptied] = [files[6], files[7], files[8]];
    for (const file of [kept, erased, emptied]) {
      await service.api('DELETE', `/files/${file.id}`, undefined, owner.accessToken);
    }
    const before = (await albumRecord(albumId)).photoCount;
    await page.goto(`${origin}/photos/all`);
    await page.getByRole('main').getByRole('link', { name: 'Trash', exact: true }).click();
    await page.waitForURL(`${origin}/photos/trash`);
    const row = (file) => page.getByRole('listitem').filter({ hasText: file.name });
    await row(kept)
      .getByText(/^Erased /)
      .waitFor();
    await row(kept).getByRole('button', { name: 'Restore' }).click();
    await page.getByText(`Restored "${kept.name}"`).waitFor();
    await row(kept).waitFor({ state: 'detached' });
    if ((await albumRecord(albumId)).photoCount !== before + 1) throw new Error('not restored');
    await row(erased).getByRole('button', { name: 'Delete forever' }).click();
    await page
      .getByRole('dialog', { name: 'Delete permanently?' })
      .getByRole('button', { name: 'Delete forever' })
      .click();
    await page.getByText(`Deleted "${erased.name}" permanently`).waitFor();
    await row(erased).waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Empty trash' }).click();
    await page
      .getByRole('dialog', { name: 'Empty the trash?' })
      .getByRole('button', { name: 'Empty trash' })
      .click();
    await page.getByText('Trash is empty').waitFor();
    const left = await service.api('GET', '/trash', undefined, owner.accessToken);
    if (left.files.length !== 0) throw new Error(`${String(left.files.length)} left in the trash`);
  },

  async function addToAlbumFromTheLibraryAndTheViewer() {
    const lara = await service.signUp('Lara Library');
    const page = await pageFor(lara);
    await page.goto(`${origin}/photos/all`);
    const loose = await jpegs(page, 'loose', 3);
    for (const file of loose) await uploadDirect(lara.accessToken, undefined, file);
    const target = await service.api('POST', '/albums', { name: 'Target' }, lara.accessToken);
    await page.reload();
    await page.getByText('3 photos loaded').waitFor();
    await page.getByRole('button', { name: 'Select', exact: true }).click();
    await page.getByRole('button', { name: loose[0].name, exact: true }).click();
    await page.getByRole('button', { name: loose[1].name, exact: true }).click();
    await page.getByText('2 selected').waitFor();
    await page.getByRole('button', { name: 'Add to album' }).click();
    let dialog = page.getByRole('dialog', { name: 'Add to album' });
    await dialog.getByRole('button', { name: /^Target/ }).click();
    await page.getByText('Added 2 photos to Target').waitFor();
    if ((await albumRecord(target.id, lara.accessToken)).photoCount !== 2) {
      throw new Error('the selection did not reach the album');
    }
    await page.getByRole('button', { name: loose[2].name, exact: true }).click();
    const viewer = page.getByRole('dialog', { name: loose[2].name });
    await viewer.getByRole('button', { name: 'Add to album' }).click();
    dialog = page.getByRole('dialog', { name: 'Add to album' });
    await dialog.getByRole('button', { name: /^Target/ }).click();
    await page.getByText('Added 1 photo to Target').waitFor();
    if ((await albumRecord(target.id, lara.accessToken)).photoCount !== 3) {
      throw new Error('the viewer did not add the photo');
    }
  },

  async function albumListReachesPastTheFirstHundred() {
    const many = await service.signUp('Paula Pages');
    const first = await service.api(
      'POST',
      '/albums',
      { name: 'Oldest of many' },
      many.accessToken,
    );
    for (let i = 0; i < 104; i += 1) {
      await service.api('POST', '/albums', { name: `Album ${String(i)}` }, many.accessToken);
    }
    const page = await pageFor(many);
    await page.goto(`${origin}/photos/albums`);
    await albumCard(page, 'Album 103').waitFor();
    await page.getByPlaceholder('Search albums').fill('Oldest');
    await albumCard(page, 'Oldest of many').waitFor();
    await page.getByRole('link', { name: 'Oldest of many, 0 photos' }).click();
    await page.waitForURL(`${origin}/photos/albums/${first.id}`);
  },

  async function editorMenusOfferOnlyWhatEditorsMay() {
    await service.api(
      'POST',
      `/albums/${albumId}/members`,
      { email: editor.email, role: 'editor' },
      owner.accessToken,
    );
    const page = await pageFor(editor);
    await page.goto(`${origin}/photos/albums`);
    const card = albumCard(page, ALBUM);
    await card.getByRole('button', { name: 'Item actions' }).click();
    const offered = await page.getByRole('menuitem').allTextContents();
    for (const ownerOnly of ['Delete', 'Album settings', 'Description', 'Visibility', 'Rename']) {
      if (offered.some((text) => text.startsWith(ownerOnly))) {
        throw new Error(`an editor is offered ${JSON.stringify(offered)}`);
      }
    }
    await page.keyboard.press('Escape');
    // The members of the album are theirs to see.
    await page.goto(`${origin}/photos/albums/${albumId}`);
    await page.getByRole('button', { name: 'Album actions' }).click();
    await page.getByRole('menuitem', { name: 'Members' }).click();
    const members = page.getByRole('dialog', { name: 'Members' });
    await members.getByText('People in this album.').waitFor();
    await members.getByText(editor.email).waitFor();
    await members.getByRole('button', { name: 'Close' }).click();
    const refused = await fetch(`${origin}/v1/albums/${albumId}`, {
      method: 'DELETE',
      headers: { Authorization: `Bearer ${editor.accessToken}` },
    }).then((res) => res.json());
    if (refused.error?.message !== "Only the album's owner can change this.") {
      throw new Error(`delete by an editor answered ${JSON.stringify(refused)}`);
    }
  },
];

await runSteps(steps, {
  errors,
  cleanup: async () => {
    for (const browser of browsers) await browser.close();
    await service.stop();
  },
});
