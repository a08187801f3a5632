// Browser check: the built UI, served by the real local service (which also
// answers "/dev-api/v1"), renders in headless Debian Chromium with no console
// errors for a signed-in account. Also reports the JavaScript loaded before the
// first screen and the time from navigation to first render.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { DIST, launchBrowser, startService } from './local-service.js';

const service = await startService();
const { context, close } = await launchBrowser();
// A signed-in account, so the frame renders fully without any refused request:
// the page restores its session from the refresh token a browser keeps.
const account = await service.signUp();
await context.addInitScript((token) => {
  if (localStorage.getItem('lumeno.desktop.refresh_token.dev') === null) {
    localStorage.setItem('lumeno.desktop.refresh_token.dev', token);
  }
}, account.refreshToken);
const origin = service.origin;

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
  await close();
  await service.stop();
}

if (failures.length > 0) {
  for (const failure of failures) console.error(`FAIL ${failure}`);
  console.log(`0 passed, ${String(failures.length)} failed`);
  process.exit(1);
}
console.log(`${String(checks.length)} passed, 0 failed`);
