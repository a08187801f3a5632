// Measures "/photos/all" on a large library against the real local service:
// how soon after navigation the first page's thumbnail URLs are asked for and
// its first images arrive, how long loading every page takes, and the page's
// long tasks (over 50 ms) while the whole grid is scrolled. Prints the figures;
// fails when the first thumbnail request comes later than 1 s or a task while
// scrolling runs over 50 ms.
//   node bench/web/all-images-scroll.mjs [photo count, default 5000]   (from the repository root;
//   LUMENO_SERVICE and LUMENO_WEB_DIST as for the browser checks)
import { launchBrowser, startService } from '../../web/tests/browser/local-service.js';

const COUNT = Number(process.argv[2] ?? 5000);
const service = await startService();
const account = await service.signUp('Scroll Tester');
const browser = await launchBrowser();
await browser.context.addInitScript((token) => {
  if (localStorage.getItem('lumeno.desktop.refresh_token.dev') === null) {
    localStorage.setItem('lumeno.desktop.refresh_token.dev', token);
  }
}, account.refreshToken);
const page = await browser.context.newPage();
await page.setViewportSize({ width: 1280, height: 800 });

async function tinyJpeg() {
  await page.goto(`${service.origin}/no/such/page`);
  const base64 = await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = 96;
    canvas.height = 72;
    const context = canvas.getContext('2d');
    context.fillStyle = '#4f7cf0';
    context.fillRect(0, 0, 96, 72);
    return canvas.toDataURL('image/jpeg', 0.8).split(',')[1];
  });
  return Buffer.from(base64, 'base64');
}

/** Uploads `COUNT` photos through the upload protocol, 100 intents at a time. */
async function seed(bytes) {
  const token = account.accessToken;
  for (let start = 0; start < COUNT; start += 100) {
    const items = Array.from({ length: Math.min(100, COUNT - start) }, (_, i) => ({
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

const failures = [];
try {
  const seedStart = Date.now();
  await seed(await tinyJpeg());
  console.log(`seeded ${String(COUNT)} photos in ${String(Date.now() - seedStart)} ms`);

  let firstUrlsAt = null;
  let firstImageAt = null;
  let imagesRequested = 0;
  let navigationAt = 0;
  page.on('request', (request) => {
    const url = request.url();
    if (firstUrlsAt === null && url.includes('/files/thumbnail-urls')) {
      firstUrlsAt = Date.now() - navigationAt;
    }
    if (url.includes('/storage/files/')) imagesRequested += 1;
  });
  page.on('requestfinished', (request) => {
    if (firstImageAt === null && request.url().includes('/storage/files/')) {
      firstImageAt = Date.now() - navigationAt;
    }
  });

  navigationAt = Date.now();
  await page.goto(`${service.origin}/photos/all`);
  await page.getByText(`${String(Math.min(200, COUNT))} photos loaded`).waitFor();
  const firstPageAt = Date.now() - navigationAt;
  await page.waitForFunction(() => document.querySelector('.photo-tile img') !== null);
  await page.waitForTimeout(500);
  console.log(
    `first page shown ${String(firstPageAt)} ms, thumbnail URLs asked at ${String(firstUrlsAt)} ms, ` +
      `first image in at ${String(firstImageAt)} ms, ${String(imagesRequested)} images requested (lazy)`,
  );
  if (firstUrlsAt === null || firstUrlsAt > 1000) {
    failures.push(`the first thumbnail URLs were asked for at ${String(firstUrlsAt)} ms`);
  }

  await page.evaluate(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longTasks.push(entry.duration);
    }).observe({ type: 'longtask' });
  });
  const loadStart = Date.now();
  for (let loaded = 200; loaded < COUNT; loaded += 200) {
    await page.getByRole('button', { name: 'Load more' }).click();
    await page.getByText(`${String(Math.min(loaded + 200, COUNT))} photos loaded`).waitFor();
  }
  const loadTasks = await page.evaluate(() => window.longTasks.splice(0));
  console.log(
    `all ${String(COUNT)} loaded in ${String(Date.now() - loadStart)} ms; ` +
      `longest task while appending pages ${String(Math.round(Math.max(0, ...loadTasks)))} ms`,
  );

  await page.waitForTimeout(500);
  await page.evaluate(() => window.longTasks.splice(0));
  const scrollStart = Date.now();
  await page.evaluate(async () => {
    const step = () => new Promise((resolve) => requestAnimationFrame(resolve));
    while (window.scrollY + window.innerHeight < document.documentElement.scrollHeight - 10) {
      window.scrollBy(0, 700);
      await step();
      await step();
    }
  });
  await page.waitForTimeout(300);
  const scrollTasks = await page.evaluate(() => window.longTasks.splice(0));
  const longest = Math.round(Math.max(0, ...scrollTasks));
  console.log(
    `scrolled to the end in ${String(Date.now() - scrollStart)} ms; ` +
      `${String(scrollTasks.length)} tasks over 50 ms, longest ${String(longest)} ms; ` +
      `${String(imagesRequested)} images requested`,
  );
  if (scrollTasks.length > 0)
    failures.push(`tasks over 50 ms while scrolling: ${scrollTasks.join(', ')}`);
} catch (error) {
  failures.push(error instanceof Error ? error.message : String(error));
} finally {
  await browser.close();
  await service.stop();
}

if (failures.length > 0) {
  for (const failure of failures) console.error(`FAIL ${failure}`);
  process.exit(1);
}
console.log('ok');
