// Measures "/photos/all" on a large library against the real local service:
// how soon after navigation the first page's thumbnail URLs are asked for and
// its first images arrive, how long loading every page takes, and the page's
// long tasks (over 50 ms) while the whole grid is scrolled. The library is
// seeded once; each run is a fresh browser (cold cache) with a session of its
// own. Prints one table of every run's figures with their spread.
//   node bench/web/all-images-scroll.mjs [photo count, default 5000] [--runs N]
//        [--cpu-throttle RATE] [--trace FILE]
// (from the repository root; LUMENO_SERVICE and LUMENO_WEB_DIST as for the
// browser checks). Pin it to two cores, service included, to see the figures
// of a small machine: `taskset -c 0,1 node bench/web/all-images-scroll.mjs`.
// --cpu-throttle slows the page's processor by RATE through Chromium's
// emulation, a rough stand-in for a slower machine that the table labels as
// such; --trace writes a Chromium trace of the last run's scroll (open it in
// the DevTools performance panel) to see what a long task was made of.
// Exit status: 0 when every run meets both targets, 1 when a run misses one,
// 2 when the benchmark itself could not run.
import { writeFileSync } from 'node:fs';
import { launchBrowser, startService } from '../../web/tests/browser/local-service.js';

const TARGET_FIRST_URLS_MS = 1000;
const LONG_TASK_MS = 50;

function options(argv) {
  const opts = { count: 5000, runs: 1, throttle: 1, trace: null };
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    if (arg === '--runs') opts.runs = Number(argv[++i]);
    else if (arg === '--cpu-throttle') opts.throttle = Number(argv[++i]);
    else if (arg === '--trace') opts.trace = argv[++i];
    else if (/^\d+$/.test(arg)) opts.count = Number(arg);
    else throw new Error(`unknown argument ${arg}`);
  }
  if (!(opts.runs >= 1) || !(opts.throttle >= 1) || !(opts.count >= 1)) {
    throw new Error('the photo count and --runs must be at least 1, --cpu-throttle at least 1');
  }
  return opts;
}

/** A small blue JPEG, drawn by the browser so the service stores a real image. */
async function tinyJpeg(browser, origin) {
  const page = await browser.context.newPage();
  await page.goto(`${origin}/no/such/page`);
  const base64 = await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = 96;
    canvas.height = 72;
    const context = canvas.getContext('2d');
    context.fillStyle = '#4f7cf0';
    context.fillRect(0, 0, 96, 72);
    return canvas.toDataURL('image/jpeg', 0.8).split(',')[1];
  });
  await page.close();
  return Buffer.from(base64, 'base64');
}

/** Uploads `count` photos through the upload protocol, 100 intents at a time. */
async function seed(service, token, count, bytes) {
  for (let start = 0; start < count; start += 100) {
    const items = Array.from({ length: Math.min(100, count - start) }, (_, i) => ({
      filename: `photo-${String(start + i).padStart(5, '0')}.jpg`,
      mimeType: 'image/jpeg',
      sizeBytes: bytes.length,
    }));
    const { accepted } = await service.api('POST', '/uploads/intent-batch', { items }, token);
    let next = 0;
    await Promise.all(
      Array.from({ length: 8 }, async () => {
        while (next < accepted.length) {
          const intent = accepted[next];
          next += 1;
          const res = await fetch(intent.uploadUrl, {
            method: 'PUT',
            headers: intent.headers,
            body: bytes,
          });
          if (!res.ok) throw new Error(`PUT ${String(res.status)}`);
          await service.api('POST', `/uploads/${intent.fileId}/confirm`, undefined, token);
        }
      }),
    );
  }
}

/** A refresh token of a new session: the page rotates the one it is given, so runs cannot share one. */
async function newSession(service, email) {
  await service.api('POST', '/auth/login/otp/request', {
    identifier: email,
    turnstileToken: '',
  });
  const tokens = await service.api('POST', '/auth/login/otp/verify', {
    identifier: email,
    otp: await service.lastCode(email),
    turnstileToken: '',
  });
  return tokens.refreshToken;
}

async function traceScroll(cdp, scroll) {
  const events = [];
  cdp.on('Tracing.dataCollected', (e) => events.push(...e.value));
  await cdp.send('Tracing.start', {
    traceConfig: {
      includedCategories: [
        'devtools.timeline',
        'disabled-by-default-devtools.timeline',
        'disabled-by-default-devtools.timeline.invalidationTracking',
        'blink',
        'toplevel',
        'v8.execute',
      ],
    },
    transferMode: 'ReportEvents',
  });
  await scroll();
  const complete = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.end');
  await complete;
  return events;
}

/**
 * Waits for the header to count `n` photos. Plain selectors on purpose: the driver's text and
 * role searches walk every tile of the page on each poll, in tasks of tens of milliseconds on the
 * page's own thread, which the long-task figures would then count against the screen.
 */
async function shown(page, n) {
  await page.waitForFunction(
    (text) => document.querySelector('.page-header__subtitle')?.textContent === text,
    `${String(n)} photos loaded`,
  );
}

/** One run in a fresh browser; resolves to its figures. */
async function measure(service, refreshToken, opts, traceFile) {
  const browser = await launchBrowser();
  try {
    await browser.context.addInitScript((token) => {
      if (localStorage.getItem('lumeno.desktop.refresh_token.dev') === null) {
        localStorage.setItem('lumeno.desktop.refresh_token.dev', token);
      }
    }, refreshToken);
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1280, height: 800 });
    const cdp = await browser.context.newCDPSession(page);
    if (opts.throttle > 1)
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: opts.throttle });

    let imagesRequested = 0;
    page.on('request', (request) => {
      if (request.url().includes('/storage/files/')) imagesRequested += 1;
    });

    const first = Math.min(200, opts.count);
    const navigationAt = Date.now();
    await page.goto(`${service.origin}/photos/all`);
    await shown(page, first);
    const firstPageAt = Date.now() - navigationAt;
    await page.waitForFunction(() => document.querySelector('.photo-tile img') !== null);
    await page.waitForTimeout(500);
    // Timed in the page, from its navigation's start, so the driver's own latency is not counted.
    const start = await page.evaluate(() => {
      const entries = performance.getEntriesByType('resource');
      const at = (part, key) => {
        const entry = entries.find((e) => e.name.includes(part));
        return entry === undefined ? null : Math.round(entry[key]);
      };
      return {
        firstUrlsAt: at('/files/thumbnail-urls', 'startTime'),
        firstImageAt: at('/storage/files/', 'responseEnd'),
      };
    });
    const imagesAtFirstPage = imagesRequested;

    await page.evaluate(() => {
      window.longTasks = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.longTasks.push(entry.duration);
      }).observe({ type: 'longtask' });
    });
    const loadStart = Date.now();
    for (let loaded = first; loaded < opts.count; loaded += 200) {
      await page.locator('.library-more button').click();
      await shown(page, Math.min(loaded + 200, opts.count));
    }
    const loadAllMs = Date.now() - loadStart;
    const loadTasks = await page.evaluate(() => window.longTasks.splice(0));

    await page.waitForTimeout(500);
    await page.evaluate(() => window.longTasks.splice(0));
    const scrollStart = Date.now();
    let scrollMs = 0;
    const scroll = async () => {
      await page.evaluate(async () => {
        const step = () => new Promise((resolve) => requestAnimationFrame(resolve));
        while (window.scrollY + window.innerHeight < document.documentElement.scrollHeight - 10) {
          window.scrollBy(0, 700);
          await step();
          await step();
        }
      });
      scrollMs = Date.now() - scrollStart;
      await page.waitForTimeout(300);
    };
    if (traceFile === null) await scroll();
    else writeFileSync(traceFile, JSON.stringify({ traceEvents: await traceScroll(cdp, scroll) }));
    const scrollTasks = await page.evaluate(() => window.longTasks.splice(0));

    return {
      firstUrlsAt: start.firstUrlsAt,
      firstImageAt: start.firstImageAt,
      firstPageAt,
      imagesAtFirstPage,
      loadAllMs,
      longestLoadTask: Math.round(Math.max(0, ...loadTasks)),
      scrollMs,
      scrollLongTasks: scrollTasks.length,
      longestScrollTask: Math.round(Math.max(0, ...scrollTasks)),
      imagesRequested,
    };
  } finally {
    await browser.close();
  }
}

const ROWS = [
  [
    'firstUrlsAt',
    'thumbnail URLs asked for (ms after navigation)',
    `≤ ${String(TARGET_FIRST_URLS_MS)}`,
  ],
  ['firstPageAt', 'first page shown (ms, seen by the driver)', ''],
  ['firstImageAt', 'first image in (ms)', ''],
  ['imagesAtFirstPage', 'images requested on the first page (lazy)', ''],
  ['loadAllMs', 'all pages loaded by "Load more" (ms)', ''],
  ['longestLoadTask', 'longest task while appending pages (ms)', ''],
  ['scrollMs', 'scrolled to the end (ms)', ''],
  ['scrollLongTasks', `tasks over ${String(LONG_TASK_MS)} ms while scrolling`, '0'],
  ['longestScrollTask', 'longest task while scrolling (ms)', ''],
  ['imagesRequested', 'images requested by the end (lazy)', ''],
];

function verdicts(run) {
  const missed = [];
  if (run.firstUrlsAt === null || run.firstUrlsAt > TARGET_FIRST_URLS_MS) {
    missed.push(`thumbnail URLs asked for at ${String(run.firstUrlsAt)} ms`);
  }
  if (run.scrollLongTasks > 0) {
    missed.push(
      `${String(run.scrollLongTasks)} tasks over ${String(LONG_TASK_MS)} ms while scrolling, longest ${String(run.longestScrollTask)} ms`,
    );
  }
  return missed;
}

function printTable(runs, opts) {
  const spread = (values) => {
    const known = values.filter((v) => v !== null).sort((a, b) => a - b);
    if (known.length === 0) return ['', '', ''];
    const mid = known.length / 2;
    const median =
      known.length % 2 === 1
        ? known[Math.floor(mid)]
        : Math.round((known[mid - 1] + known[mid]) / 2);
    return [known[0], median, known[known.length - 1]].map(String);
  };
  const head = ['figure', ...runs.map((_, i) => `run ${String(i + 1)}`)];
  if (runs.length > 1) head.push('min', 'median', 'max');
  head.push('target');
  const body = ROWS.map(([key, label, target]) => {
    const values = runs.map((run) => run[key]);
    const row = [label, ...values.map((v) => (v === null ? '–' : String(v)))];
    if (runs.length > 1) row.push(...spread(values));
    row.push(target);
    return row;
  });
  body.push([
    'meets both targets',
    ...runs.map((run) => (verdicts(run).length === 0 ? 'yes' : 'NO')),
  ]);
  const widths = head.map((_, c) =>
    Math.max(...[head, ...body].map((row) => (row[c] ?? '').length)),
  );
  const line = (row) =>
    row
      .map((cell, c) =>
        c === 0 ? (cell ?? '').padEnd(widths[c]) : (cell ?? '').padStart(widths[c]),
      )
      .join('  ');
  const throttle =
    opts.throttle > 1 ? `, page CPU throttled ×${String(opts.throttle)} (emulated)` : '';
  console.log(
    `\n"/photos/all" with ${String(opts.count)} photos, ${String(runs.length)} run(s)${throttle}`,
  );
  console.log(line(head));
  console.log(widths.map((w) => '-'.repeat(w)).join('  '));
  for (const row of body) console.log(line(row));
}

let opts;
try {
  opts = options(process.argv.slice(2));
} catch (error) {
  console.error(error instanceof Error ? error.message : String(error));
  process.exit(2);
}

const runs = [];
let broken = null;
const service = await startService();
try {
  const account = await service.signUp('Scroll Tester');
  const seeder = await launchBrowser();
  let bytes;
  try {
    bytes = await tinyJpeg(seeder, service.origin);
  } finally {
    await seeder.close();
  }
  const seedStart = Date.now();
  await seed(service, account.accessToken, opts.count, bytes);
  console.log(`seeded ${String(opts.count)} photos in ${String(Date.now() - seedStart)} ms`);
  for (let i = 0; i < opts.runs; i += 1) {
    const last = i === opts.runs - 1;
    const run = await measure(
      service,
      await newSession(service, account.email),
      opts,
      last ? opts.trace : null,
    );
    runs.push(run);
    console.log(`run ${String(i + 1)}: ${JSON.stringify(run)}`);
  }
} catch (error) {
  broken = error instanceof Error ? error.message : String(error);
} finally {
  await service.stop();
}

if (runs.length > 0) printTable(runs, opts);
if (broken !== null) {
  console.error(`the benchmark could not run: ${broken}`);
  process.exit(2);
}
const missed = runs.flatMap((run, i) => verdicts(run).map((m) => `run ${String(i + 1)}: ${m}`));
for (const m of missed) console.error(`MISSED ${m}`);
process.exit(missed.length > 0 ? 1 : 0);
