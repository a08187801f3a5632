// Browser check of every built screen in small and large windows (390, 900 and
// 1280 px wide) against the real local service, signed out and signed in: no
// screen scrolls sideways, a short page does not scroll at all, the header
// shows either its search box or its search button, and no console errors.
import { launchBrowser, startService } from './local-service.js';

const WIDTHS = [390, 900, 1280];
const HEIGHT = 900;
const TOKEN_KEY = 'lumeno.desktop.refresh_token.dev';
// A desktop browser's user-agent: the sessions table must shorten it to a readable name.
const LONG_AGENT =
  'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) ' +
  'Chrome/131.0.0.0 Safari/537.36 Edg/131.0.2903.70';

const service = await startService();
const failures = [];
let checked = 0;

/** Paths a signed-out visitor can open. */
const SIGNED_OUT = [
  '/login',
  '/register',
  '/forgot-password',
  '/reset-code?email=ada%40example.com',
  '/reset-done',
  '/reset-password?token=expired',
  '/verify-email?email=ada%40example.com',
  '/verify-email?token=expired',
];

/** Pages that fit in the window (from the given width on), so the page itself must not scroll. */
const SHORT = new Map([
  ['/reset-done', 390],
  ['/settings', 900],
]);

async function signedInAccount() {
  const account = await service.signUp('Ada Lovelace');
  // A second session with a long user-agent, for the sessions table.
  await service.api('POST', '/auth/login/otp/request', {
    identifier: account.email,
    turnstileToken: '',
  });
  await service.api('POST', '/auth/login/otp/verify', {
    identifier: account.email,
    otp: await service.lastCode(account.email),
    deviceName: LONG_AGENT,
    turnstileToken: '',
  });
  const token = account.accessToken;
  const album = await service.api('POST', '/albums', { name: 'Summer by the sea' }, token);
  const event = await service.api('POST', '/events', { name: 'Harbour wedding' }, token);
  return { account, albumId: album.id, eventId: event.id, eventSlug: event.slug };
}

/**
 * The refresh token of a new session of the account. Every page load restores its session by
 * rotating the stored token, and the service ends a session whose spent token comes back: pages
 * side by side on one token would end each other's session as soon as two loads overlap.
 */
async function newSession(email) {
  await service.api('POST', '/auth/login/otp/request', { identifier: email, turnstileToken: '' });
  const tokens = await service.api('POST', '/auth/login/otp/verify', {
    identifier: email,
    otp: await service.lastCode(email),
    turnstileToken: '',
  });
  return tokens.refreshToken;
}

function signedInPaths({ albumId, eventId, eventSlug }) {
  const paths = [
    '/photos',
    '/photos/albums',
    '/photos/all',
    '/photos/trash',
    '/photos/scan',
    '/photos/shared',
    '/photos/upload',
    '/photos/search?q=sea',
    '/events',
    '/settings',
    '/settings/profile',
    '/settings/sessions',
    '/settings/app',
    '/settings/upload',
    '/settings/security',
    '/settings/activity',
    '/complete-profile',
    '/face-enroll',
  ];
  if (typeof albumId === 'string') paths.push(`/photos/albums/${albumId}`);
  if (typeof eventId === 'string') paths.push(`/events/${eventId}`);
  if (typeof eventSlug === 'string' && eventSlug !== '') paths.push(`/e/${eventSlug}`);
  return paths;
}

/** What the page measures of itself once it has settled. */
function measure() {
  const root = document.documentElement;
  const search = document.querySelector('.app-header__search');
  const searchButton = document.querySelector('[aria-label="Open search"]');
  const shown = (element) => element !== null && element.getClientRects().length > 0;
  // The widest element that sticks out to the right, to name in a failure.
  let widest = null;
  for (const element of document.body.querySelectorAll('*')) {
    const right = element.getBoundingClientRect().right;
    if (right > window.innerWidth + 1 && (widest === null || right > widest.right)) {
      const classes = (element.getAttribute('class') ?? '').trim().replace(/\s+/g, '.');
      widest = { right: Math.round(right), what: `${element.tagName.toLowerCase()}.${classes}` };
    }
  }
  return {
    scrollWidth: root.scrollWidth,
    scrollHeight: root.scrollHeight,
    width: window.innerWidth,
    height: window.innerHeight,
    inShell: document.querySelector('.app-shell') !== null,
    searchBox: shown(search),
    searchButton: shown(searchButton),
    widest,
  };
}

// Signed out, the verification screen asks for a profile and is refused: expected, not a fault.
const REFUSED = /^Failed to load resource: the server responded with a status of 401/;

let failedVisits = 0;

/** One page per width, reused for every path: opening pages costs more than the checks. */
async function visitAll(context, paths, width, { signedIn }) {
  const page = await context.newPage();
  const errors = [];
  page.on('console', (message) => {
    if (message.type() !== 'error') return;
    if (!signedIn && REFUSED.test(message.text())) return;
    errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(error.message));
  await page.setViewportSize({ width, height: HEIGHT });
  try {
    for (const path of paths) await visit(page, path, width, () => errors.splice(0));
  } finally {
    await page.close();
  }
}

async function visit(page, path, width, takeErrors) {
  const where = `${path} at ${String(width)} px`;
  const failedBefore = failures.length;
  checked += 1;
  try {
    await page.goto(service.origin + path);
    await page.waitForLoadState('networkidle');
    // Let loading placeholders give way to the content they stand for.
    await page
      .locator('[role="status"][aria-label^="Loading"]')
      .first()
      .waitFor({ state: 'detached', timeout: 5_000 })
      .catch(() => undefined);
    const m = await page.evaluate(measure);
    if (m.scrollWidth > m.width) {
      const culprit =
        m.widest === null ? '' : ` (${m.widest.what} reaches ${String(m.widest.right)} px)`;
      failures.push(`${where}: scrolls sideways, ${String(m.scrollWidth)} px wide${culprit}`);
    }
    const landed = new URL(page.url()).pathname;
    const short = width >= (SHORT.get(path) ?? Infinity) && landed === path.split('?')[0];
    if (short && m.scrollHeight > m.height) {
      failures.push(`${where}: a short page scrolls, ${String(m.scrollHeight)} px high`);
    }
    if (m.inShell && m.searchBox === m.searchButton) {
      failures.push(
        `${where}: the header shows ${m.searchBox ? 'both' : 'neither'} search box and button`,
      );
    }
    for (const error of takeErrors()) failures.push(`${where}: console error: ${error}`);
  } catch (error) {
    failures.push(`${where}: ${error instanceof Error ? error.message : String(error)}`);
  }
  if (failures.length > failedBefore) failedVisits += 1;
}

// The three widths run side by side, each in its own page.
const everyWidth = (context, paths, options) =>
  Promise.all(WIDTHS.map((width) => visitAll(context, paths, width, options)));

try {
  const signedOut = await launchBrowser();
  try {
    await everyWidth(signedOut.context, SIGNED_OUT, { signedIn: false });
  } finally {
    await signedOut.close();
  }

  const data = await signedInAccount();
  // One session and one browser (so one store of the token) per width.
  const tokens = [data.account.refreshToken];
  while (tokens.length < WIDTHS.length) tokens.push(await newSession(data.account.email));
  await Promise.all(
    WIDTHS.map(async (width, i) => {
      const signedIn = await launchBrowser();
      try {
        // The page restores its session from the refresh token a browser keeps.
        await signedIn.context.addInitScript(
          ({ key, token }) => {
            if (localStorage.getItem(key) === null) localStorage.setItem(key, token);
          },
          { key: TOKEN_KEY, token: tokens[i] },
        );
        await visitAll(signedIn.context, signedInPaths(data), width, { signedIn: true });
      } finally {
        await signedIn.close();
      }
    }),
  );
} finally {
  await service.stop();
}

if (failures.length > 0) {
  for (const failure of failures) console.error(`FAIL ${failure}`);
  console.log(`${String(checked - failedVisits)} passed, ${String(failedVisits)} failed`);
  process.exit(1);
}
console.log(`${String(checked)} passed, 0 failed`);
