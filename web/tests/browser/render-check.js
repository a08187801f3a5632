// Browser check: the built UI, served with the single-page fallback and a
// stand-in for the local service's "/dev-api/v1", renders in headless Debian
// Chromium with no console errors. Also reports the JavaScript loaded before
// the first screen and the time from navigation to first render.
// Until the local service serves dist/ itself, this small server stands in for it.
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { gzipSync } from 'node:zlib';
import { chromium } from 'playwright-core';

const DIST = join(import.meta.dirname, '..', '..', 'dist');
const CHROMIUM = '/usr/bin/chromium';
const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
  '.jpg': 'image/jpeg',
};

// A signed-in user, so the frame renders fully without any refused request.
const API = {
  '/users/me': {
    name: 'Ada Lovelace',
    email: 'ada@example.test',
    role: 'user',
    emailVerified: true,
  },
  '/settings/contact-emails': { support: 'help@example.test' },
};

function serveApi(path, res) {
  const data = API[path.replace(/^\/dev-api\/v1/, '')];
  res.writeHead(data === undefined ? 404 : 200, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify(data === undefined ? { success: false } : { success: true, data }));
}

function serveFile(path, res) {
  let file = join(DIST, normalize(path));
  if (!file.startsWith(DIST) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
    file = join(DIST, 'index.html');
  }
  res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
  res.end(readFileSync(file));
}

const server = createServer((req, res) => {
  const path = new URL(req.url ?? '/', 'http://x').pathname;
  if (path.startsWith('/dev-api/')) serveApi(path, res);
  else serveFile(path, res);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${String(server.address().port)}`;

const profile = mkdtempSync(join(tmpdir(), 'lumeno-browser-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: CHROMIUM,
  headless: true,
  args: [
    '--headless',
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
});

const failures = [];
const checks = [
  // The start path redirects to the home dashboard inside the frame.
  { path: '/', landsOn: '/photos', ready: '.app-shell' },
  {
    path: '/settings/app',
    landsOn: '/settings/app',
    ready: 'text=Appearance, legal, support and about.',
  },
  {
    path: '/no/such/page',
    landsOn: '/no/such/page',
    ready: 'text=Lumeno desktop - route not in the map (yet)',
  },
];

try {
  for (const check of checks) {
    const page = await context.newPage();
    const errors = [];
    const scripts = [];
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(message.text());
    });
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('response', (response) => {
      if (response.url().endsWith('.js')) scripts.push(new URL(response.url()).pathname);
    });

    // Notes the moment #root first gets content, counted from the start of navigation.
    await page.addInitScript(() => {
      new MutationObserver((_records, observer) => {
        const root = document.getElementById('root');
        if (root !== null && root.childElementCount > 0) {
          window.__firstRender = performance.now();
          observer.disconnect();
        }
      }).observe(document, { childList: true, subtree: true });
    });
    await page.goto(origin + check.path);
    await page.locator(check.ready).first().waitFor({ timeout: 15_000 });
    const renderedMs = Math.round(await page.evaluate(() => window.__firstRender ?? NaN));
    const firstScripts = [...scripts];
    await page.waitForLoadState('networkidle');

    const landed = new URL(page.url()).pathname;
    if (landed !== check.landsOn)
      failures.push(`${check.path}: landed on ${landed}, not ${check.landsOn}`);
    if ((await page.title()) !== 'Lumeno') failures.push(`${check.path}: title is not Lumeno`);
    if ((await page.locator('[data-testid=host]').textContent()) !== 'browser') {
      failures.push(`${check.path}: the diagnostics element is missing`);
    }
    for (const error of errors) failures.push(`${check.path}: console error: ${error}`);

    const gzipKb = firstScripts.reduce(
      (sum, path) => sum + gzipSync(readFileSync(join(DIST, path))).length / 1024,
      0,
    );
    console.log(
      `${check.path}: first render after ${String(renderedMs)} ms; ` +
        `${String(firstScripts.length)} script(s), ${gzipKb.toFixed(1)} KB gzip before it`,
    );
    await page.close();
  }
} finally {
  await context.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}

if (failures.length > 0) {
  for (const failure of failures) console.error(`FAIL ${failure}`);
  console.log(`0 passed, ${String(failures.length)} failed`);
  process.exit(1);
}
console.log(`${String(checks.length)} passed, 0 failed`);
