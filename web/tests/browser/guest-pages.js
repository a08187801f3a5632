// Browser check of what a photographer's guests meet, on a phone (390×844) and
// not signed in, against the real local service: an album opened on an event
// page comes into view with the focus on its heading and "Close" goes back to
// its card; a photo opens large in the viewer (next and previous by button, key
// and swipe), with "Download" only where the link allows it, on an event link
// and on a share link alike. The owner's share dialog lists the album's live
// links with "Revoke", and narrowing the scope offers to revoke the wider link,
// which then stops opening for the guest. Fails on any console error other
// than the refusals the flow provokes on purpose.
import {
  collectPageErrors,
  drawnJpeg,
  launchBrowser,
  startService,
  uploadJpeg,
} from './local-service.js';
import { runSteps } from './run-steps.js';

const PHONE = { width: 390, height: 844 };

const service = await startService();
const owner = await launchBrowser();
const guest = await launchBrowser();
const origin = service.origin;

const errors = [];
const watch = (page) => collectPageErrors(page, errors);

const page = watch(await owner.context.newPage());
const visitor = watch(await guest.context.newPage());
await visitor.setViewportSize(PHONE);
const account = await service.signUp('Ana Photographer');
const as = (method, path, body) => service.api(method, path, body, account.accessToken);
const state = {};

/** A photo big enough that its preview is larger than a thumbnail. */
async function uploadPhoto(albumId, filename, colour) {
  await uploadJpeg(
    as,
    albumId,
    filename,
    await drawnJpeg(page, colour, { width: 1200, height: 800, quality: 0.8 }),
  );
}

/** How many pixels of the element are inside the viewport, top to bottom. */
async function visibleHeight(locator) {
  return locator.evaluate((element) => {
    const box = element.getBoundingClientRect();
    return Math.max(0, Math.min(box.bottom, window.innerHeight) - Math.max(box.top, 0));
  });
}

async function focusedText(target) {
  return target.evaluate(() => document.activeElement?.textContent?.trim() ?? '');
}

/** A finger moving across the element from right to left (or back). */
async function swipe(locator, leftward) {
  const box = await locator.boundingBox();
  const y = box.y + box.height / 2;
  const [from, to] = leftward
    ? [box.x + box.width - 30, box.x + 30]
    : [box.x + 30, box.x + box.width - 30];
  const common = { pointerType: 'touch', isPrimary: true, pointerId: 7, bubbles: true };
  await locator.dispatchEvent('pointerdown', { ...common, clientX: from, clientY: y });
  await locator.dispatchEvent('pointermove', { ...common, clientX: (from + to) / 2, clientY: y });
  await locator.dispatchEvent('pointerup', { ...common, clientX: to, clientY: y });
}

/** The viewer's shown photo name, waiting for it to be `name`. */
async function showsPhoto(viewer, name) {
  await viewer.locator('.photo-viewer__name', { hasText: name }).waitFor();
}

/** Opens the first photo of the album region in the viewer and walks it like a guest. */
async function walkViewer(album, names, { canDownload }) {
  await album.getByRole('button', { name: `View ${names[0]}` }).click();
  await visitor.getByRole('dialog', { name: names[0] }).waitFor();
  // The dialog is named after the photo shown, so it is followed by its class from here on.
  const viewer = visitor.locator('.photo-viewer');
  const image = viewer.getByRole('img', { name: names[0] });
  await image.waitFor();
  await visitor.waitForFunction(
    (element) => element.complete && element.naturalWidth > 0,
    await image.elementHandle(),
  );
  const shown = await image.evaluate((element) => ({
    natural: element.naturalWidth,
    width: element.getBoundingClientRect().width,
  }));
  // A thumbnail is 72×56 on the card; the viewer shows the preview across the phone's width.
  if (shown.natural <= 400 || shown.width < PHONE.width * 0.8)
    throw new Error(`the viewer shows a small image: ${JSON.stringify(shown)}`);
  const previewSrc = await image.getAttribute('src');
  if (!previewSrc.includes('/preview?'))
    throw new Error('the viewer does not show the signed preview');

  await viewer.getByRole('button', { name: 'Next photo' }).click();
  await showsPhoto(viewer, names[1]);
  await visitor.keyboard.press('ArrowLeft');
  await showsPhoto(viewer, names[0]);
  await visitor.keyboard.press('ArrowRight');
  await showsPhoto(viewer, names[1]);
  const stage = viewer.locator('.photo-viewer__stage');
  await swipe(stage, false);
  await showsPhoto(viewer, names[0]);
  await swipe(stage, true);
  await showsPhoto(viewer, names[1]);

  const downloads = await viewer.getByRole('button', { name: 'Download' }).count();
  if (downloads !== (canDownload ? 1 : 0))
    throw new Error(
      `${String(downloads)} download buttons where the link allows ${String(canDownload)}`,
    );
  for (const owners of ['Add to favorites', 'Delete', 'Delete permanently']) {
    if ((await viewer.getByRole('button', { name: owners }).count()) !== 0)
      throw new Error(`a guest is offered "${owners}"`);
  }
  if (canDownload) {
    const started = visitor.waitForEvent('download');
    await viewer.getByRole('button', { name: 'Download' }).click();
    const url = (await started).url();
    if (!url.startsWith(`${origin}/storage/files/`)) throw new Error(`download from ${url}`);
    const response = await fetch(url);
    if (!response.ok) throw new Error(`download: ${String(response.status)}`);
  }
  await viewer.getByRole('button', { name: 'Close viewer' }).click();
  await viewer.waitFor({ state: 'detached' });
  return previewSrc;
}

const steps = [
  async function prepareEventOfFourAlbums() {
    await page.goto(`${origin}/login`);
    const names = ['Ceremony', 'Party', 'Dinner', 'Garden'];
    const albums = [];
    for (const name of names)
      albums.push(await as('POST', '/albums', { name, visibility: 'public' }));
    await uploadPhoto(albums[3].id, 'rings.jpg', '#c33');
    await uploadPhoto(albums[3].id, 'toast.jpg', '#36c');
    for (const album of albums.slice(0, 3))
      await uploadPhoto(album.id, `${album.name}.jpg`, '#3a3');
    const { event } = await as('POST', '/events', { name: "Ana and Tom's wedding" });
    for (const album of albums)
      await as('POST', `/events/${event.id}/albums`, { albumId: album.id });
    const link = await as('POST', `/events/${event.id}/links`, { scope: 'all' });
    state.eventLink = `${origin}${link.link.url}`;
    state.garden = albums[3];
    state.event = event;
    state.albums = albums;
  },

  async function openedAlbumComesIntoView() {
    await visitor.goto(state.eventLink);
    const card = visitor.getByRole('button', { name: /^Garden/ });
    await card.click();
    const heading = visitor.getByRole('heading', { name: 'Garden', level: 2 });
    await heading.waitFor();
    await visitor.waitForFunction(() => document.activeElement?.tagName === 'H2');
    if ((await focusedText(visitor)) !== 'Garden') throw new Error('the focus is not on the album');
    const region = visitor.getByRole('region', { name: 'Garden' });
    await region.getByRole('button', { name: 'View rings.jpg' }).waitFor();
    await visitor.waitForFunction(() => {
      const box = document.querySelector('.public-album')?.getBoundingClientRect();
      return box !== undefined && box.top >= 0 && box.top < window.innerHeight - 100;
    });
    if ((await visibleHeight(region)) < 200) throw new Error('the opened album is out of view');
    if ((await card.getAttribute('aria-expanded')) !== 'true')
      throw new Error('the opened card is not marked');

    await region.getByRole('button', { name: 'Close' }).click();
    await region.waitFor({ state: 'detached' });
    if (!(await focusedText(visitor)).startsWith('Garden')) throw new Error('the focus is lost');
    if ((await visibleHeight(card)) === 0) throw new Error('the card is out of view');
  },

  async function eventGuestSeesPhotosLarge() {
    await visitor.getByRole('button', { name: /^Garden/ }).click();
    const album = visitor.getByRole('region', { name: 'Garden' });
    // Newest first: the second photo uploaded opens first.
    await walkViewer(album, ['toast.jpg', 'rings.jpg'], { canDownload: true });
  },

  async function shareDialogListsAndRevokesLinks() {
    await page.evaluate((token) => {
      localStorage.setItem('lumeno.desktop.refresh_token.dev', token);
    }, account.refreshToken);
    await page.goto(`${origin}/photos/albums/${state.garden.id}`);
    await page.getByRole('button', { name: 'Share', exact: true }).click();
    let dialog = page.getByRole('dialog', { name: 'Share album' });
    await dialog.getByRole('button', { name: 'Create share link' }).click();
    state.fullLink = (await dialog.locator('code.share-row__value').first().textContent()).trim();

    // The guest sees the photos of a view-only share large, without a download.
    await visitor.goto(state.fullLink);
    await visitor.getByRole('heading', { name: 'Garden' }).waitFor();
    const held = await walkViewer(
      visitor.getByRole('region', { name: 'Photos' }),
      ['toast.jpg', 'rings.jpg'],
      { canDownload: false },
    );

    await dialog.getByText('Photos of you', { exact: true }).click();
    await dialog.getByRole('button', { name: 'Create share link' }).click();
    const ask = page.getByRole('dialog', { name: 'Revoke the old link?' });
    await ask.getByText('still shows All photos').waitFor();
    await ask.getByRole('button', { name: 'Revoke old link' }).click();
    await dialog.getByText('Link (Photos of you)').waitFor();
    const live = dialog.getByRole('list', { name: 'Live links' });
    await live.getByRole('listitem').first().waitFor();
    if ((await live.getByRole('listitem').count()) !== 1)
      throw new Error('the revoked link is still listed as live');
    await visitor.goto(state.fullLink);
    await visitor.getByText('This link has been revoked.').waitFor();
    // The photos the guest already had the address of stop loading too.
    const after = await fetch(held);
    if (after.status !== 410) throw new Error(`a held preview answers ${String(after.status)}`);

    // A link revoked from the list stops working too.
    const narrowLink = (await live.locator('code').first().textContent()).trim();
    await live.getByRole('button', { name: 'Revoke' }).click();
    await page
      .getByRole('dialog', { name: 'Revoke this link?' })
      .getByRole('button', { name: 'Revoke link' })
      .click();
    await dialog.getByText('No live links.').waitFor();
    await visitor.goto(narrowLink);
    await visitor.getByText('This link has been revoked.').waitFor();
    await dialog.getByRole('button', { name: 'Done' }).click();
    dialog = null;
  },

  // The code is typed where a guest looks for it: the sign-in page without an account, and home's
  // "Join Album" and the shared-with-me screen with one. The share dialog says where.
  async function albumCodeWhereGuestsLook() {
    const dialog = page.getByRole('dialog', { name: 'Share album' });
    await page.getByRole('button', { name: 'Share', exact: true }).click();
    await dialog.getByRole('button', { name: 'Create share link' }).click();
    await dialog.getByRole('button', { name: 'Get code' }).click();
    const code = (await dialog.locator('.share-code').textContent()).trim();
    await dialog.getByText(`Guests type it at ${origin}/shared`).waitFor();
    await dialog.getByRole('button', { name: 'Done' }).click();

    await visitor.goto(`${origin}/login`);
    await visitor.getByRole('textbox', { name: 'Album code' }).fill(code.toLowerCase());
    await visitor.getByRole('button', { name: 'Open album' }).click();
    await visitor.getByRole('heading', { name: 'Garden' }).waitFor();
    await visitor.getByRole('button', { name: 'View rings.jpg' }).waitFor();

    await page.goto(`${origin}/`);
    await page.getByRole('link', { name: /Join Album/ }).click();
    await page.waitForURL((url) => url.pathname === '/photos/shared');
    const field = page.getByRole('textbox', { name: 'Album code' });
    await field.waitFor();
    if (!(await field.evaluate((element) => element === document.activeElement)))
      throw new Error('"Join Album" does not lead to the code field');
    await field.fill(`${code.slice(0, 4)} ${code.slice(4)}`);
    await page.getByRole('button', { name: 'Open album' }).click();
    await page.getByRole('button', { name: 'View rings.jpg' }).waitFor();
  },

  // Smaller things a guest meets: the cover is a preview, not a stretched thumbnail; ten wrong PINs
  // keep the PIN field (with the wait explained); one unlock is one open.
  async function guestPageDetails() {
    const [ceremony] = state.albums;
    const { files } = await as('GET', `/files?albumId=${state.garden.id}&limit=1`);
    const coverId = files[0].id;
    await as('PATCH', `/events/${state.event.id}`, { coverFileId: coverId });
    await as('PATCH', `/albums/${ceremony.id}`, { pin: '1357' });
    const locked = await as('POST', `/events/${state.event.id}/links`, {
      scope: 'all',
      password: 'open sesame',
    });
    const guestPage = await guest.context.newPage();
    watch(guestPage);
    await guestPage.setViewportSize(PHONE);
    await guestPage.goto(`${origin}${locked.link.url}`);
    await guestPage.getByPlaceholder('Enter password').fill('open sesame');
    await guestPage.getByRole('button', { name: 'Unlock' }).click();
    // The brand leads to the site that served the page, not to a loopback address of the build.
    const brand = await guestPage.locator('a.brand').getAttribute('href');
    if (brand !== origin) throw new Error(`the brand links to ${String(brand)}`);
    const hero = guestPage.locator('.public-hero__cover');
    await hero.waitFor();
    if (!(await hero.getAttribute('src')).includes('/preview?'))
      throw new Error('the event cover is the small thumbnail');
    const links = await as('GET', `/events/${state.event.id}/links`);
    const opens = links.links.find((l) => l.id === locked.link.id).accessCount;
    if (opens !== 1) throw new Error(`one visit with its unlock counted ${String(opens)} opens`);

    await guestPage.getByRole('button', { name: /^Ceremony/ }).click();
    const album = guestPage.getByRole('region', { name: 'Ceremony' });
    for (let attempt = 0; attempt < 11; attempt += 1) {
      await album.getByLabel('Album PIN').fill(String(1000 + attempt));
      const answered = guestPage.waitForResponse((r) => /\/albums\/[^/]+\/files/.test(r.url()));
      await album.getByRole('button', { name: 'Unlock album' }).click();
      await answered;
    }
    await album.getByText('Too many attempts. Please wait a few minutes and try again.').waitFor();
    await album.getByLabel('Album PIN').waitFor();

    // A proxy's HTML error page in place of the service's answer reads as the page's own words.
    await guestPage.route(/\/dev-api\/v1\/e\/[^/]+$/, (route) =>
      route.fulfill({ status: 502, contentType: 'text/html', body: '<html>Bad gateway</html>' }),
    );
    await guestPage.reload();
    await guestPage.getByText('Could not load this event.').waitFor();
    if ((await guestPage.getByText(/Unexpected token|JSON/).count()) !== 0)
      throw new Error('the guest is shown the parser');
    await guestPage.close();
  },

  // The "New event" dialog keeps its two dates inside it, on a desktop and on a phone.
  async function newEventDialogFits() {
    for (const size of [{ width: 1280, height: 800 }, PHONE]) {
      await page.setViewportSize(size);
      await page.goto(`${origin}/events`);
      await page.getByRole('button', { name: 'New event' }).first().click();
      const dialog = page.getByRole('dialog', { name: 'New event' });
      await dialog.getByLabel('Ends').waitFor();
      const fit = await dialog.evaluate((panel) => {
        const box = panel.getBoundingClientRect();
        const overflows = [...panel.querySelectorAll('input')].map((input) => {
          const r = input.getBoundingClientRect();
          return Math.max(0, Math.round(r.right - box.right), Math.round(box.left - r.left));
        });
        // A field narrower than it would be on its own cuts off its calendar button.
        const squeezed = [...panel.querySelectorAll('input[type=datetime-local]')].map((input) => {
          const alone = input.cloneNode();
          alone.style.width = 'auto';
          alone.style.position = 'absolute';
          document.body.append(alone);
          const natural = alone.getBoundingClientRect().width;
          alone.remove();
          return Math.max(0, Math.round(natural - input.getBoundingClientRect().width));
        });
        return {
          squeezed: Math.max(...squeezed),
          sideways: panel.scrollWidth - panel.clientWidth,
          page: document.documentElement.scrollWidth - window.innerWidth,
          spill: Math.max(...overflows),
        };
      });
      if (fit.sideways > 0 || fit.page > 0 || fit.spill > 0 || fit.squeezed > 0)
        throw new Error(`at ${String(size.width)} px the dialog spills: ${JSON.stringify(fit)}`);
      await dialog.getByRole('button', { name: 'Cancel' }).click();
    }
    await page.setViewportSize({ width: 1280, height: 720 });
  },

  // The frame on a keyboard and a phone: skip links reach the search and the screen at once, the
  // events search says all of its placeholder, and a toast clears the phone's bottom bar.
  async function frameOnKeyboardAndPhone() {
    await page.goto(`${origin}/photos`);
    await page.getByRole('heading', { name: 'Your library at a glance' }).waitFor();
    await page.locator('body').focus();
    await page.keyboard.press('Tab');
    if ((await focusedText(page)) !== 'Skip to search')
      throw new Error(`first Tab: ${await focusedText(page)}`);
    await page.keyboard.press('Enter');
    const box = page.getByRole('searchbox', { name: 'Search photos and albums…' });
    if (!(await box.evaluate((element) => element === document.activeElement)))
      throw new Error('"Skip to search" does not reach the search box');
    await page.goto(`${origin}/photos`);
    await page.getByRole('heading', { name: 'Your library at a glance' }).waitFor();
    await page.locator('body').focus();
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    if ((await focusedText(page)) !== 'Skip to content')
      throw new Error(`second Tab: ${await focusedText(page)}`);
    await page.keyboard.press('Enter');
    if (!(await page.evaluate(() => document.activeElement?.tagName === 'MAIN')))
      throw new Error('"Skip to content" does not reach the screen');

    await page.setViewportSize(PHONE);
    await page.goto(`${origin}/events`);
    const search = page.getByPlaceholder('Search events');
    await search.waitFor();
    const room = await search.evaluate((input) => {
      const style = getComputedStyle(input);
      const context = document.createElement('canvas').getContext('2d');
      context.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
      const inside =
        input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      return inside - context.measureText(input.placeholder).width;
    });
    if (room < 0) throw new Error(`the events search cuts its placeholder by ${String(-room)} px`);

    // A toast of the phone's own: a copied event link.
    await page.goto(`${origin}/events/${state.event.id}`);
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
    await page.getByRole('button', { name: 'Copy link' }).first().click();
    const toast = page.locator('.toast').first();
    await toast.waitFor();
    const bar = await page.getByRole('navigation', { name: 'Quick navigation' }).boundingBox();
    const shown = await toast.boundingBox();
    if (shown.y + shown.height > bar.y)
      throw new Error(`the toast covers the bottom bar: ${JSON.stringify({ shown, bar })}`);
    await page.setViewportSize({ width: 1280, height: 720 });
  },

  // Home's grids of cards end in a full row, not one card alone, whatever the width.
  async function homeGridsLeaveNoLoneCard() {
    await page.goto(`${origin}/photos`);
    await page.locator('.home-card-grid .album-card, .home-card-grid a').first().waitFor();
    for (const width of [1280, 1180, 1024, 900, 760, 600, 390]) {
      await page.setViewportSize({ width, height: 900 });
      const lone = await page.evaluate(() =>
        [...document.querySelectorAll('.home-card-grid, .home-media-grid, .home-quick')].flatMap(
          (grid) => {
            const rows = new Map();
            for (const item of grid.children) {
              if (item.getClientRects().length === 0) continue;
              const top = Math.round(item.getBoundingClientRect().top);
              rows.set(top, (rows.get(top) ?? 0) + 1);
            }
            const counts = [...rows.values()];
            const last = counts[counts.length - 1];
            return counts.length > 1 && counts[0] > 1 && last === 1
              ? [`${grid.className}: ${counts.join('+')}`]
              : [];
          },
        ),
      );
      if (lone.length > 0)
        throw new Error(`at ${String(width)} px a lone card ends ${lone.join(', ')}`);
    }
    await page.setViewportSize({ width: 1280, height: 720 });
  },

  // Home counts the albums others shared with the user, not the ones the user shared out.
  async function homeCountsWhatOthersShared() {
    const figure = page.locator('.home-figure', { hasText: 'Shared With You' });
    await page.goto(`${origin}/`);
    await figure.getByText('albums shared with you', { exact: true }).waitFor();
    const before = (await figure.locator('.home-figure__value').textContent()).trim();
    if (before !== '0') throw new Error(`"Shared With You" reads ${before} with nothing shared in`);

    const friend = await service.signUp('Bo Friend');
    const album = await service.api('POST', '/albums', { name: 'Bo’s trip' }, friend.accessToken);
    await service.api(
      'POST',
      `/albums/${album.id}/members`,
      { email: account.email, role: 'viewer' },
      friend.accessToken,
    );
    await page.reload();
    await figure.getByText('album shared with you', { exact: true }).waitFor();
    const after = (await figure.locator('.home-figure__value').textContent()).trim();
    if (after !== '1') throw new Error(`"Shared With You" reads ${after} with one album shared in`);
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
    await visitor.screenshot({ path: `${process.env.LUMENO_SHOTS}/guest.png` });
    console.error(`guest page ${visitor.url()}:\n${await visitor.locator('body').innerText()}`);
    console.error(service.log.slice(-40).join(''));
  },
});
