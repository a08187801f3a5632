// Browser check of the in-page image shrinking on Chromium's own decoder and
// canvas: the upload driver's shrink module is bundled on its own and run on
// images the page draws, and the results are decoded again to see their size.
// Covers scaling to the tier's bound, the output format and name rules, the
// pass-through of images already within bounds, undecodable files, and the
// 30 MiB rule for an image within its bound, and a copy never bigger than its source.
import { build } from 'vite';
import { join } from 'node:path';
import { launchBrowser, startService } from './local-service.js';

const WEB = join(import.meta.dirname, '..', '..');
const ENTRY = 'virtual:shrink-check';

async function bundle() {
  const result = await build({
    configFile: join(WEB, 'vite.config.ts'),
    logLevel: 'warn',
    plugins: [
      {
        name: 'shrink-check-entry',
        resolveId: (id) => (id === ENTRY ? ENTRY : null),
        load: (id) =>
          id === ENTRY
            ? `import { shrinkImage } from ${JSON.stringify(join(WEB, 'upload/browser/shrink-image.ts'))};
               window.shrinkImage = shrinkImage;`
            : null,
      },
    ],
    build: {
      write: false,
      emptyOutDir: false,
      rollupOptions: { input: ENTRY, output: { codeSplitting: false } },
    },
  });
  const output = (Array.isArray(result) ? result[0] : result).output;
  return output.find((chunk) => chunk.type === 'chunk').code;
}

const code = await bundle();
const service = await startService();
const { context, close } = await launchBrowser();
const page = await context.newPage();
const failures = [];
const errors = [];
page.on('pageerror', (error) => errors.push(error.message));

try {
  await page.goto(`${service.origin}/no/such/page`);
  await page.addScriptTag({ type: 'module', content: code });
  await page.waitForFunction(() => typeof window.shrinkImage === 'function');

  const results = await page.evaluate(async () => {
    const MiB = 1024 * 1024;
    /** A file the page draws: a gradient with a mark, or noise that does not compress. */
    async function drawn(name, type, width, height, { noise = false, quality } = {}) {
      const canvas = new OffscreenCanvas(width, height);
      const context = canvas.getContext('2d');
      if (noise) {
        const image = context.createImageData(width, height);
        const words = new Uint32Array(image.data.buffer);
        let seed = 7;
        for (let i = 0; i < words.length; i += 1) {
          seed = (seed * 1664525 + 1013904223) >>> 0;
          words[i] = seed | 0xff000000;
        }
        context.putImageData(image, 0, 0);
      } else {
        const gradient = context.createLinearGradient(0, 0, width, height);
        gradient.addColorStop(0, '#c0392b');
        gradient.addColorStop(1, '#2c5aa0');
        context.fillStyle = gradient;
        context.fillRect(0, 0, width, height);
        context.fillStyle = '#fff';
        context.fillRect(width / 4, height / 4, width / 2, height / 2);
      }
      const blob = await canvas.convertToBlob(quality === undefined ? { type } : { type, quality });
      return new File([blob], name, { type, lastModified: 1_700_000_000_000 });
    }
    async function describe(input, output) {
      const bitmap = await createImageBitmap(output);
      const facts = {
        same: input === output,
        name: output.name,
        type: output.type,
        width: bitmap.width,
        height: bitmap.height,
        inBytes: input.size,
        outBytes: output.size,
        lastModified: output.lastModified,
      };
      bitmap.close();
      return facts;
    }
    const out = {};
    const png = await drawn('big.png', 'image/png', 8000, 6000);
    out.png = await describe(png, await window.shrinkImage(png, 'edge_4320'));
    const webp = await drawn('shot.webp', 'image/webp', 5000, 3000, { noise: true, quality: 1 });
    out.webp = await describe(webp, await window.shrinkImage(webp, 'edge_2160', 0.8));
    // Flat colour: as PNG, even drawn smaller, it would be bigger than the WebP.
    const flat = await drawn('flat.webp', 'image/webp', 5000, 3000, { quality: 0.9 });
    out.flat = await describe(flat, await window.shrinkImage(flat, 'edge_2160', 0.8));
    const small = await drawn('small.jpg', 'image/jpeg', 3000, 2000, { quality: 0.9 });
    out.small = await describe(small, await window.shrinkImage(small, 'edge_4320'));
    const heavy = await drawn('noise.jpg', 'image/jpeg', 4000, 3000, { noise: true, quality: 1 });
    out.heavy = await describe(heavy, await window.shrinkImage(heavy, 'edge_4320'));
    out.heavy.over30 = heavy.size > 30 * MiB;
    const broken = new File([new Uint8Array(4096).fill(7)], 'broken.jpg', { type: 'image/jpeg' });
    out.broken = { same: (await window.shrinkImage(broken, 'edge_2160')) === broken };
    return out;
  });

  const expect = (label, ok, facts) => {
    if (ok) console.log(`ok ${label}`);
    else failures.push(`${label}: ${JSON.stringify(facts)}`);
  };
  const { png, webp, flat, small, heavy, broken } = results;
  expect(
    'an 8000×6000 PNG becomes a 4320×3240 PNG with the same name',
    png.width === 4320 &&
      png.height === 3240 &&
      png.type === 'image/png' &&
      png.name === 'big.png' &&
      png.lastModified === 1_700_000_000_000,
    png,
  );
  expect(
    'a WebP is re-encoded as PNG within the 2160 px bound',
    webp.name === 'shot.png' &&
      webp.type === 'image/png' &&
      webp.width === 2160 &&
      webp.height === 1296 &&
      webp.outBytes < webp.inBytes,
    webp,
  );
  expect('a WebP whose PNG copy would be bigger is sent as it is', flat.same, flat);
  expect('an image within its bound and under 30 MiB passes through', small.same, small);
  expect('an undecodable file passes through', broken.same, broken);
  // Noise at full quality may or may not reach 30 MiB on this encoder; the rule only acts when it does.
  const heavyOk = heavy.over30
    ? !heavy.same &&
      heavy.outBytes < heavy.inBytes &&
      heavy.outBytes <= 30 * 1024 * 1024 &&
      heavy.type === 'image/jpeg' &&
      ((heavy.width === 4000 && heavy.height === 3000) ||
        (heavy.width === 2160 && heavy.height === 1620))
    : heavy.same;
  expect(
    `a ${(heavy.inBytes / 1024 / 1024).toFixed(1)} MiB JPEG within its bound ${
      heavy.over30 ? 'is re-encoded to fit 30 MiB' : 'passes through'
    }`,
    heavyOk,
    heavy,
  );
} catch (error) {
  failures.push(error instanceof Error ? error.message : String(error));
} finally {
  await close();
  await service.stop();
}

for (const error of errors) failures.push(`page error: ${error}`);
if (failures.length > 0) {
  for (const failure of failures) console.error(`FAIL ${failure}`);
  process.exit(1);
}
console.log('all passed');
