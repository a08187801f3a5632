// Browser check of events, event links and share links against the real local
// service: the owner makes an event of two albums (one behind a PIN, with
// hidden names) and a password link in the UI; a guest in a fresh browser opens
// it, unlocks it, opens the PIN album with its PIN and downloads a photo; the
// owner revokes the link and the guest's page says so; a share link and an
// album code show a guest the album's photos. Fails on any console error
// other than the refused requests the flow provokes on purpose.
import {
  collectPageErrors,
  drawnJpeg,
  launchBrowser,
  startService,
  uploadJpeg,
} from './local-service.js';
import { runSteps } from './run-steps.js';

const service = await startService();
const owner = await launchBrowser();
const guest = await launchBrowser();
const origin = service.origin;

const errors = [];
const watch = (page) => collectPageErrors(page, errors);

const page = watch(await owner.context.newPage());
const visitor = watch(await guest.context.newPage());
const account = await service.signUp('Ana Photographer');
const as = (method, path, body) => service.api(method, path, body, account.accessToken);
const state = {};

async function uploadPhoto(albumId, filename, colour) {
  await uploadJpeg(as, albumId, filename, await drawnJpeg(page, colour));
}

const steps = [
  async function prepareAlbums() {
    await page.goto(`${origin}/login`);
    const ceremony = await as('POST', '/albums', { name: 'Ceremony', visibility: 'public' });
    const party = await as('POST', '/albums', { name: 'Party', visibility: 'public' });
    await uploadPhoto(ceremony.id, 'vows.jpg', '#c33');
    await uploadPhoto(party.id, 'dance.jpg', '#36c');
    await as('PATCH', `/albums/${party.id}`, { pin: '2468' });
    await as('PATCH', `/albums/${party.id}/settings`, { hideFileNames: true });
    state.ceremony = ceremony;
    state.party = party;
  },

  async function createEventWithTwoAlbums() {
    // The plain-browser session starts from the stored refresh token.
    await page.evaluate((token) => {
      localStorage.setItem('lumeno.desktop.refresh_token.dev', token);
    }, account.refreshToken);
    await page.goto(`${origin}/events`);
    await page.getByText('No events yet').waitFor();
    await page.getByRole('button', { name: 'New event' }).click();
    const dialog = page.getByRole('dialog', { name: 'New event' });
    await dialog.getByLabel('Event name').fill("Ana and Tom's wedding");
    await dialog.getByLabel('Location').fill('Goa, India');
    await dialog.getByRole('button', { name: 'Create event' }).click();
    await page.waitForURL((url) => /^\/events\/[^/]+$/.test(url.pathname), { timeout: 15_000 });
    await page.getByText('0 albums, 0 links').waitFor();
    await page.getByRole('button', { name: 'Add albums' }).first().click();
    const add = page.getByRole('dialog', { name: 'Add albums' });
    await add.getByRole('checkbox', { name: 'Add Ceremony' }).check();
    await add.getByRole('checkbox', { name: 'Add Party' }).check();
    await add.getByRole('button', { name: 'Add 2' }).click();
    await page.getByText('Albums added to the event').waitFor();
    await page.getByText('2 albums, 0 links').waitFor();
    await page.getByText('1 photo · PIN').waitFor();
  },

  async function makePasswordLink() {
    await page.getByRole('button', { name: 'New link' }).click();
    const dialog = page.getByRole('dialog', { name: 'New event link' });
    await dialog.getByLabel('Password (optional)').fill('sea-breeze');
    await dialog.getByRole('button', { name: 'Create link' }).click();
    const created = page.getByRole('dialog', { name: 'Link created' });
    await created.getByRole('img', { name: 'Event link QR code' }).waitFor();
    state.link = (await created.locator('.event-qr__address').textContent()).trim();
    if (!state.link.startsWith(`${origin}/e/`)) throw new Error(`unexpected link ${state.link}`);
    await created.getByRole('button', { name: 'Done' }).click();
    await page.getByText('All albums · view and download · password · 0 opens').waitFor();
    await page.getByText('2 albums, 1 link').waitFor();
  },

  async function guestUnlocksAndDownloads() {
    await visitor.goto(state.link);
    await visitor.getByText('This event is password protected').waitFor();
    if ((await visitor.getByText('Ceremony').count()) !== 0)
      throw new Error('albums shown before the unlock');
    await visitor.getByPlaceholder('Enter password').fill('wrong');
    await visitor.getByRole('button', { name: 'Unlock' }).click();
    await visitor.getByText('Incorrect password').waitFor();
    await visitor.getByPlaceholder('Enter password').fill('sea-breeze');
    await visitor.getByRole('button', { name: 'Unlock' }).click();
    await visitor.getByRole('button', { name: /Ceremony/ }).waitFor();
    await visitor.getByRole('button', { name: /Party.*PIN required/ }).click();

    const album = visitor.getByRole('region', { name: 'Party' });
    await album.getByText('This album is locked. Enter its PIN to view it.').waitFor();
    await album.getByLabel('Album PIN').fill('1111');
    await album.getByRole('button', { name: 'Unlock album' }).click();
    await album.getByText('That PIN is not right. Try again.').waitFor();
    await album.getByLabel('Album PIN').fill('2468');
    await album.getByRole('button', { name: 'Unlock album' }).click();
    await album.getByText('Hidden file name').waitFor();
    if ((await album.getByText('dance.jpg').count()) !== 0)
      throw new Error('a hidden name is shown');

    const download = guest.context.waitForEvent('request', (request) =>
      request.url().startsWith(`${origin}/storage/files/`),
    );
    await album.getByRole('button', { name: 'Download' }).click();
    const url = (await download).url();
    const response = await fetch(url);
    const bytes = await response.arrayBuffer();
    if (!response.ok || bytes.byteLength === 0)
      throw new Error(`download ${url}: ${String(response.status)}`);
  },

  async function revokedLinkSaysSo() {
    await page.getByRole('button', { name: 'Revoke' }).click();
    await page
      .getByRole('dialog', { name: 'Revoke this link?' })
      .getByRole('button', { name: 'Revoke link' })
      .click();
    await page.getByText('Link revoked').waitFor();
    await page.getByText('· revoked').waitFor();
    await visitor.goto(state.link);
    await visitor.getByText('This event link is invalid, revoked, or expired.').waitFor();
  },

  // The owner shares from the album screen; the link and the code it hands out open the album for a guest.
  async function shareLinkShowsPhotos() {
    await page.goto(`${origin}/photos/albums/${state.ceremony.id}`);
    await page.getByRole('button', { name: 'Share', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Share album' });
    await dialog.getByRole('button', { name: 'Create share link' }).click();
    const link = (await dialog.locator('code.share-row__value').textContent()).trim();
    await dialog.getByRole('button', { name: 'Get code' }).click();
    const code = (await dialog.locator('.share-code').textContent()).trim();
    await dialog.getByRole('button', { name: 'Close' }).click();

    await visitor.goto(link);
    await visitor.getByRole('heading', { name: 'Ceremony' }).waitFor();
    await visitor.getByText('vows.jpg').waitFor();
    await visitor.getByRole('img', { name: 'vows.jpg' }).waitFor();

    await visitor.goto(`${origin}/shared`);
    await visitor
      .getByRole('textbox', { name: 'Album code' })
      .fill(`${code.slice(0, 4)} ${code.slice(4).toLowerCase()}`);
    await visitor.getByRole('button', { name: 'Open album' }).click();
    await visitor.getByText('vows.jpg').waitFor();
  },
];

await runSteps(steps, {
  errors,
  cleanup: async () => {
    await owner.close();
    await guest.close();
    await service.stop();
  },
  onFailure: async () => {
    if (process.env.LUMENO_SHOTS === undefined) return;
    await page.screenshot({ path: `${process.env.LUMENO_SHOTS}/owner.png`, fullPage: true });
    await visitor.screenshot({ path: `${process.env.LUMENO_SHOTS}/guest.png`, fullPage: true });
    console.error(`guest page ${visitor.url()}:\n${await visitor.locator('body').innerText()}`);
    console.error(service.log.slice(-40).join(''));
  },
});
