// Browser check of the first minutes of a new account against the real local
// service: sign up (number code, profession), confirm the address, reach face
// enrolment and skip it, land on the home with its figures once an album
// exists, and find that album by a word of its description, also through the
// "/search?q=" address; search finds photos by file name and events by name
// on the service, a page at a time. Fails on any console error along the way.
import { launchBrowser, startService } from './local-service.js';
import { runSteps } from './run-steps.js';

const service = await startService();
const { context, close } = await launchBrowser();
const origin = service.origin;

const n = `${String(Date.now()).slice(-8)}`;
const account = {
  name: 'Mary Somerville',
  email: `mary${n}@example.com`,
  local: `98${n}`,
  phone: `+9198${n}`,
};
// A word only the album's description holds.
const WORD = `lighthouse${n}`;
let albumId = '';

const errors = [];
const page = await context.newPage();
page.on('console', (message) => {
  if (message.type() === 'error') errors.push(message.text());
});
page.on('pageerror', (error) => errors.push(error.message));

async function landsOn(pathname) {
  await page.waitForURL((url) => url.pathname === pathname, { timeout: 15_000 });
}

async function typeCode(label, code) {
  await page.getByRole('textbox', { name: `${label}, digit 1` }).click();
  await page.keyboard.type(code);
}

/** A session of the account's own, for arranging data behind the page's back. */
async function apiSession() {
  await service.api('POST', '/auth/login/otp/request', {
    identifier: account.email,
    turnstileToken: '',
  });
  const tokens = await service.api('POST', '/auth/login/otp/verify', {
    identifier: account.email,
    otp: await service.lastCode(account.email),
    turnstileToken: '',
  });
  return tokens.accessToken;
}

function figure(label) {
  return page.locator('.home-figure', { hasText: label });
}

const steps = [
  async function signUpToFaceEnrolment() {
    await page.goto(`${origin}/register`);
    await page.getByLabel('Full name').fill(account.name);
    await page.getByLabel('Email address').fill(account.email);
    await page.getByRole('textbox', { name: 'Phone number' }).fill(account.local);
    await page.getByRole('button', { name: 'Continue' }).click();
    await page.getByText('Step 2 of 3').waitFor();
    await typeCode('Verification code', await service.lastCode(account.phone));
    await page.getByRole('button', { name: 'Verify number' }).click();
    await page.getByText('Step 3 of 3').waitFor();
    await page.getByRole('radio', { name: /Photographer/ }).check();
    await page.getByRole('button', { name: 'Create account' }).click();
    // Enrolment needs a proven address first.
    await landsOn('/verify-email');
  },

  async function confirmAddressThenSkipEnrolment() {
    await page.goto(`${origin}/verify-email?token=${await service.lastLinkToken(account.email)}`);
    await page.getByRole('button', { name: 'Verify email address' }).click();
    await landsOn('/face-enroll');
    await page.getByText('Last step', { exact: true }).waitFor();
    await page.getByRole('heading', { name: 'Scan your face' }).waitFor();
    await page.getByRole('button', { name: 'Allow camera' }).waitFor();
    await page.getByRole('button', { name: 'Skip for now' }).click();
    await landsOn('/photos');
    await page.getByText('Welcome back, Mary!').waitFor();
    await page.getByText('Your first album starts here.').waitFor();
    await figure('Photos & Videos').getByText('across 0 albums').waitFor();
  },

  async function homeShowsTheNewAlbum() {
    const token = await apiSession();
    const created = await service.api(
      'POST',
      '/albums',
      { name: 'Harbour evening', description: `Fireworks by the ${WORD}`, visibility: 'private' },
      token,
    );
    albumId = created.id ?? created.album?.id;
    await page.reload();
    await figure('Photos & Videos').getByText('across 1 album', { exact: true }).waitFor();
    await figure('Total Events').getByText('none upcoming').waitFor();
    await figure('Storage Used')
      .getByText(/quota$/)
      .waitFor();
    await page.getByRole('link', { name: 'Harbour evening, 0 photos' }).waitFor();
    await page
      .getByRole('complementary', { name: 'Shortcuts' })
      .getByText('0 photos · updated just now')
      .waitFor();
    await page.getByText('Your memories will appear here.').waitFor();
  },

  async function searchFindsTheAlbumByItsDescription() {
    await page.goto(`${origin}/search?q=${WORD.toUpperCase()}`);
    await landsOn('/photos/search');
    const field = page.getByRole('searchbox', { name: 'Search albums, activity, shares...' });
    if ((await field.inputValue()) !== WORD.toUpperCase()) {
      throw new Error(`the field holds ${await field.inputValue()}`);
    }
    await page.getByText(`1 result for “${WORD.toUpperCase()}”`).waitFor();
    const href = await page.getByRole('link', { name: /Harbour evening/ }).getAttribute('href');
    if (href !== `/photos/albums/${albumId}`) throw new Error(`the row links to ${String(href)}`);
  },

  async function searchEveryScope() {
    await page.goto(`${origin}/photos/search?q=album`);
    for (const scope of ['Albums', 'Activity', 'Shared with me']) {
      await page.getByRole('tab', { name: scope }).click();
      await page.getByText(/results? for|No matches for/).waitFor();
      if ((await page.getByRole('alert').count()) > 0) {
        throw new Error(`${scope}: ${await page.getByRole('alert').innerText()}`);
      }
    }
    // The audit log knows the album was made.
    await page.getByRole('tab', { name: 'Activity' }).click();
    await page.getByRole('region', { name: 'Activity' }).getByText('album.create').waitFor();
  },

  // More photos match than one page holds: "Show more" brings the rest, none twice.
  async function searchFindsPhotosAndEventsByName() {
    const token = await apiSession();
    const bytes = Buffer.from(
      await page.evaluate(async () => {
        const canvas = document.createElement('canvas');
        canvas.width = 16;
        canvas.height = 16;
        const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg'));
        return [...new Uint8Array(await blob.arrayBuffer())];
      }),
    );
    const names = Array.from(
      { length: 23 },
      (_, i) => `pier${n}-${String(i).padStart(2, '0')}.jpg`,
    );
    for (const filename of names) {
      const intent = await service.api(
        'POST',
        '/uploads/intent',
        { filename, mimeType: 'image/jpeg', sizeBytes: bytes.length, albumId },
        token,
      );
      await fetch(intent.uploadUrl, { method: 'PUT', headers: intent.headers, body: bytes });
      await service.api('POST', `/uploads/${intent.fileId}/confirm`, undefined, token);
    }
    await service.api('POST', '/events', { name: `Pier${n} gala` }, token);

    await page.goto(`${origin}/photos/search?q=PIER${n}`);
    const photos = page.getByRole('region', { name: 'Photos' });
    await photos.getByText(names[0]).waitFor();
    await page.getByRole('region', { name: 'Events' }).getByText(`Pier${n} gala`).waitFor();
    await photos.getByRole('button', { name: 'Show more' }).click();
    await photos.getByText(names[22]).waitFor();
    const shown = await photos.locator('.search-row__name').allTextContents();
    if (JSON.stringify(shown) !== JSON.stringify(names))
      throw new Error(`the photos shown are ${JSON.stringify(shown)}`);
    if ((await photos.getByRole('button', { name: 'Show more' }).count()) !== 0)
      throw new Error('"Show more" stays after the last page');
  },
];

await runSteps(steps, {
  errors,
  cleanup: async () => {
    await close();
    await service.stop();
  },
});
