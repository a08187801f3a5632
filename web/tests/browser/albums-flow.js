// Browser check of the photo and album screens against the real local service:
// the owner creates an album, uploads two photos through "Add photos", opens the
// viewer, favours one and deletes the other, sees the favourite under
// "/photos/all", round-trips the album settings, protects the album with a PIN
// and adds a member; the member then meets the lock screen, unlocks it with the
// PIN and uploads into the album with the PIN. Fails on any uncaught error or
// console error other than the refused requests a locked album answers.
import { launchBrowser, startService } from './local-service.js';

const service = await startService();
const origin = service.origin;
const owner = await service.signUp('Olive Owner');
const member = await service.signUp('Milo Member');
const ALBUM = `Harbour ${String(Date.now()).slice(-5)}`;
const PIN = '2468';

/** A browser signed in as `account`, its console watched. */
async function browserFor(account) {
  const browser = await launchBrowser();
  await browser.context.addInitScript((token) => {
    if (localStorage.getItem('lumeno.desktop.refresh_token.dev') === null) {
      localStorage.setItem('lumeno.desktop.refresh_token.dev', token);
    }
  }, account.refreshToken);
  const page = await browser.context.newPage();
  const errors = [];
  page.on('console', (message) => {
    // A locked album answers 403 until the PIN is given; the browser logs each refusal.
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) {
      errors.push(message.text());
    }
  });
  page.on('pageerror', (error) => errors.push(error.message));
  return { ...browser, page, errors };
}

/** A real JPEG of the given size and colour, drawn by the page's own canvas. */
async function jpeg(page, name, colour, width = 640, height = 480) {
  const base64 = await page.evaluate(
    ([c, w, h]) => {
      const canvas = document.createElement('canvas');
      canvas.width = w;
      canvas.height = h;
      const context = canvas.getContext('2d');
      context.fillStyle = c;
      context.fillRect(0, 0, w, h);
      context.fillStyle = '#fff';
      context.fillRect(w / 4, h / 4, w / 2, h / 2);
      return canvas.toDataURL('image/jpeg', 0.9).split(',')[1];
    },
    [colour, width, height],
  );
  return { name, mimeType: 'image/jpeg', buffer: Buffer.from(base64, 'base64') };
}

const ownerSide = await browserFor(owner);
let memberSide = null;
let albumId = '';
const failures = [];

async function addPhotos(page, files, albumName) {
  await page.getByRole('button', { name: 'Add photos' }).click();
  const dialog = page.getByRole('dialog', { name: 'Add photos' });
  await dialog.getByText(`They upload straight into ${albumName}.`, { exact: false }).waitFor();
  await dialog.getByTestId('browse-files').setInputFiles(files);
  const added = `${String(files.length)} ${files.length === 1 ? 'photo' : 'photos'} added to ${albumName}`;
  await dialog.getByText(added).waitFor({ timeout: 30_000 });
  await dialog.getByRole('button', { name: 'Done' }).click();
  await dialog.waitFor({ state: 'detached' });
}

const steps = [
  async function createAlbum() {
    const { page } = ownerSide;
    await page.goto(`${origin}/photos/albums`);
    await page.getByText('No albums yet').waitFor();
    await page.getByRole('button', { name: 'New album', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'New album' });
    await dialog.getByLabel('Album name').fill(ALBUM);
    await dialog.getByRole('tab', { name: 'Private' }).click();
    await dialog.getByRole('button', { name: 'Create' }).click();
    await page.getByText('Album created').waitFor();
    await page.getByRole('link', { name: `${ALBUM}, 0 photos` }).click();
    await page.waitForURL(/\/photos\/albums\/[^/]+$/);
    albumId = new URL(page.url()).pathname.split('/').pop();
    await page.getByText('No photos in this album yet').waitFor();
  },

  async function uploadThroughAddPhotos() {
    const { page } = ownerSide;
    const files = [await jpeg(page, 'red.jpg', '#c0392b'), await jpeg(page, 'blue.jpg', '#2c5aa0')];
    await addPhotos(page, files, ALBUM);
    await page.getByRole('button', { name: 'red.jpg', exact: true }).waitFor();
    await page.getByRole('button', { name: 'blue.jpg', exact: true }).waitFor();
    // The grid's thumbnails are real images made by the service.
    await page.waitForFunction(() => {
      const images = [...document.querySelectorAll('.album-photo__open img')];
      return images.length === 2 && images.every((img) => img.complete && img.naturalWidth > 0);
    });
    // The same photo again is recognised by its hash and not sent.
    await page.getByRole('button', { name: 'Add photos' }).click();
    const dialog = page.getByRole('dialog', { name: 'Add photos' });
    await dialog.getByTestId('browse-files').setInputFiles([files[0]]);
    await dialog
      .getByText('red.jpg is already in this album, so it was skipped.', { exact: false })
      .waitFor();
    await dialog.getByRole('button', { name: 'Close' }).click();
  },

  async function viewerFavouriteAndDelete() {
    const { page } = ownerSide;
    await page.getByRole('button', { name: 'red.jpg', exact: true }).click();
    const viewer = page.getByRole('dialog', { name: 'red.jpg' });
    await viewer.locator('img.photo-viewer__image').waitFor();
    await page.keyboard.press('+');
    await viewer.getByText('150%').waitFor();
    await viewer.getByRole('button', { name: 'Add to favorites' }).click();
    await page.getByText('Added to favorites').waitFor();
    await page.keyboard.press('ArrowRight');
    const blue = page.getByRole('dialog', { name: 'blue.jpg' });
    await blue.getByText('100%').waitFor();
    await blue.getByRole('button', { name: 'Delete' }).click();
    await page
      .getByRole('dialog', { name: 'Delete this photo?' })
      .getByRole('button', { name: 'Delete' })
      .click();
    await page.getByText('Moved "blue.jpg" to Trash').waitFor();
    await page.getByRole('dialog', { name: 'red.jpg' }).waitFor();
    await page.keyboard.press('Escape');
    await page
      .getByRole('button', { name: 'blue.jpg', exact: true })
      .waitFor({ state: 'detached' });
  },

  async function allImagesShowsTheFavourite() {
    const { page } = ownerSide;
    await page.goto(`${origin}/photos/all`);
    await page.getByText('1 photo loaded').waitFor();
    await page.getByRole('tab', { name: 'Favorites' }).click();
    const tile = page.getByRole('button', { name: 'red.jpg', exact: true });
    await tile.getByRole('img', { name: 'Favorite' }).waitFor();
    await page.waitForFunction(() => {
      const img = document.querySelector('.photo-tile img');
      return img !== null && img.complete && img.naturalWidth > 0;
    });
  },

  async function albumSettingsRoundTrip() {
    const { page } = ownerSide;
    await page.goto(`${origin}/photos/albums/${albumId}`);
    await page.getByRole('button', { name: 'Album actions' }).click();
    await page.getByRole('menuitem', { name: 'Album settings' }).click();
    let dialog = page.getByRole('dialog', { name: 'Album settings' });
    await dialog.getByRole('radio', { name: /^Members/ }).check();
    await dialog.getByRole('switch', { name: /^Hide file names/ }).check();
    await dialog.getByRole('radio', { name: /^Web only/ }).check();
    await dialog.getByLabel('Album join PIN').fill('13579');
    await dialog.getByRole('button', { name: 'Save settings' }).click();
    await page.getByRole('status').getByText('Album settings saved').waitFor();
    await page.getByRole('button', { name: 'Album actions' }).click();
    await page.getByRole('menuitem', { name: 'Album settings' }).click();
    dialog = page.getByRole('dialog', { name: 'Album settings' });
    await dialog.getByText('A PIN is required before someone can join this album.').waitFor();
    const kept = {
      members: await dialog.getByRole('radio', { name: /^Members/ }).isChecked(),
      hidden: await dialog.getByRole('switch', { name: /^Hide file names/ }).isChecked(),
      web: await dialog.getByRole('radio', { name: /^Web only/ }).isChecked(),
      placeholder: await dialog.getByLabel('Album join PIN').getAttribute('placeholder'),
    };
    if (
      !kept.members ||
      !kept.hidden ||
      !kept.web ||
      kept.placeholder !== 'New PIN (blank keeps it)'
    ) {
      throw new Error(`settings not kept: ${JSON.stringify(kept)}`);
    }
    // Hidden names would blank the member's view of the owner's photo below; turn it off again.
    await dialog.getByRole('switch', { name: /^Hide file names/ }).uncheck();
    await dialog.getByRole('button', { name: 'Save settings' }).click();
    await dialog.waitFor({ state: 'detached' });
    const saved = await service.api(
      'GET',
      `/albums/${albumId}/settings`,
      undefined,
      owner.accessToken,
    );
    if (
      saved.uploadPolicy !== 'participants' ||
      saved.viewPlatform !== 'web' ||
      !saved.joinPinRequired
    ) {
      throw new Error(`service holds ${JSON.stringify(saved)}`);
    }
  },

  async function pinAndMember() {
    const { page } = ownerSide;
    await page.getByRole('button', { name: 'Album actions' }).click();
    await page.getByRole('menuitem', { name: 'Set PIN' }).click();
    const pinDialog = page.getByRole('dialog', { name: 'Set album PIN' });
    await pinDialog.getByLabel('PIN (4-6 digits)').fill(PIN);
    await pinDialog.getByRole('button', { name: 'Set PIN' }).click();
    await page.getByText('Album PIN set').waitFor();
    await page.getByRole('img', { name: 'PIN protected' }).waitFor();
    await page.getByRole('button', { name: 'Album actions' }).click();
    await page.getByRole('menuitem', { name: 'Members' }).click();
    const members = page.getByRole('dialog', { name: 'Members' });
    await members.getByText('No members yet.', { exact: false }).waitFor();
    await members.getByLabel('Email address').fill(member.email);
    await members.getByRole('button', { name: 'Add' }).click();
    await members.getByText(member.email).waitFor();
    await members.getByLabel(`Role for ${member.email}`).selectOption('editor');
    await page.getByText('Milo Member added').waitFor();
    await members.getByRole('button', { name: 'Close' }).click();
  },

  // Needs the service to verify PINs for members and take the PIN on upload intents.
  async function memberUnlocksAndUploads() {
    memberSide = await browserFor(member);
    const { page } = memberSide;
    await page.goto(`${origin}/photos/albums/${albumId}`);
    await page.getByRole('heading', { name: /is protected$/ }).waitFor();
    await page.getByLabel('Album PIN').fill('1111');
    await page.getByRole('button', { name: 'Unlock album' }).click();
    await page.getByText('Incorrect PIN. Try again.').waitFor();
    await page.getByLabel('Album PIN').fill(PIN);
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: ALBUM }).waitFor();
    await page.getByRole('button', { name: 'red.jpg', exact: true }).waitFor();
    const stored = await page.evaluate(
      (id) => sessionStorage.getItem(`lumeno:album-pin:${id}`),
      albumId,
    );
    if (stored !== PIN) throw new Error(`stored PIN ${String(stored)}`);
    await page.getByRole('button', { name: 'Album actions' }).click();
    await page.getByRole('menuitem', { name: 'Leave album' }).waitFor();
    await page.keyboard.press('Escape');
    await addPhotos(page, [await jpeg(page, 'green.jpg', '#2e8b57')], ALBUM);
    await page.getByRole('button', { name: 'green.jpg', exact: true }).waitFor();
  },
];

let passed = 0;
try {
  for (const step of steps) {
    const before = [ownerSide.errors.length, memberSide?.errors.length ?? 0];
    try {
      await step();
      passed += 1;
      console.log(`ok ${step.name}`);
    } catch (error) {
      failures.push(`${step.name}: ${error instanceof Error ? error.message : String(error)}`);
      break;
    }
    for (const error of ownerSide.errors.slice(before[0]))
      failures.push(`${step.name}: console error (owner): ${error}`);
    for (const error of memberSide?.errors.slice(before[1]) ?? [])
      failures.push(`${step.name}: console error (member): ${error}`);
  }
} finally {
  await ownerSide.close();
  await memberSide?.close();
  await service.stop();
}

if (failures.length > 0) {
  for (const failure of failures) console.error(`FAIL ${failure}`);
  console.log(`${String(passed)} passed, ${String(steps.length - passed)} failed`);
  process.exit(1);
}
console.log(`${String(steps.length)} passed, 0 failed`);
