// The real local service for browser checks: lumeno-service in development mode
// on a free loopback port with a throwaway data folder, serving the built UI,
// plus the outbox and a sign-up helper, and the headless Debian Chromium.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

const TOP = join(import.meta.dirname, '..', '..', '..');
// LUMENO_WEB_DIST: a build of one's own, out of the way of others rebuilding web/dist.
export const DIST = process.env.LUMENO_WEB_DIST ?? join(TOP, 'web', 'dist');
const CHROMIUM = '/usr/bin/chromium';

function serviceBinary() {
  const candidates = [
    process.env.LUMENO_SERVICE,
    process.env.LUMENO_BUILD && join(process.env.LUMENO_BUILD, 'lumeno-service'),
    join(TOP, 'build', 'test', 'lumeno-service'),
    join(TOP, 'build', 'app', 'lumeno-service'),
  ];
  const found = candidates.find((path) => path !== undefined && path !== '' && existsSync(path));
  if (found === undefined) throw new Error('lumeno-service is not built (set LUMENO_SERVICE)');
  return found;
}

// The face worker as scripts/setup.sh installs it, run by the project's own Node.
export const FACE_WORKER_DIR = join(TOP, 'service', 'face-worker');
const FACE_ARGS = [
  '--face-node',
  join(TOP, '.tools', 'bin', 'node'),
  '--face-worker',
  join(FACE_WORKER_DIR, 'worker.js'),
];

/** Starts the service, with the face worker when `faces` is set; resolves once it listens. Call
 * `stop()` when done. */
export async function startService({ faces = false } = {}) {
  const dataDir = mkdtempSync(join(tmpdir(), 'lumeno-browser-service-'));
  const child = spawn(
    serviceBinary(),
    ['--port', '0', '--data-dir', dataDir, '--web-dir', DIST, '--dev', ...(faces ? FACE_ARGS : [])],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  const log = [];
  child.stderr.on('data', (chunk) => log.push(String(chunk)));
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      reject(new Error(`the service did not start:\n${log.join('')}`));
    }, 10_000);
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the service exited with ${String(code)}:\n${log.join('')}`));
    });
    // Keep reading to the end so a chatty service never blocks on a full pipe.
    createInterface({ input: child.stdout }).on('line', (line) => {
      log.push(`${line}\n`);
      const match = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(line);
      if (match !== null) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    });
  });
  const origin = `http://127.0.0.1:${String(port)}`;

  async function api(method, path, body, token) {
    const headers = { Accept: 'application/json' };
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    if (token !== undefined) headers.Authorization = `Bearer ${token}`;
    const res = await fetch(`${origin}/v1${path}`, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const envelope = await res.json();
    if (!envelope.success) throw new Error(`${method} ${path}: ${JSON.stringify(envelope)}`);
    return envelope.data;
  }

  /** Messages "sent" to an e-mail address or phone number, oldest first. */
  async function outbox(to) {
    const res = await fetch(`${origin}/dev/outbox?to=${encodeURIComponent(to)}`);
    if (!res.ok) throw new Error(`outbox for ${to}: ${String(res.status)}`);
    return res.json();
  }

  /** The newest code sent to an address, waiting briefly for it to arrive. */
  async function lastCode(to) {
    for (let attempt = 0; attempt < 50; attempt += 1) {
      const withCode = (await outbox(to)).filter((message) => 'code' in message);
      if (withCode.length > 0) return withCode[withCode.length - 1].code;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    throw new Error(`no code was sent to ${to}`);
  }

  /** The token of the newest link mailed to an address. */
  async function lastLinkToken(to) {
    const withLink = (await outbox(to)).filter((message) => 'link' in message);
    if (withLink.length === 0) throw new Error(`no link was sent to ${to}`);
    return new URL(withLink[withLink.length - 1].link).searchParams.get('token');
  }

  /** Registers a new account and verifies its number and e-mail address; resolves to its
   * contact and the tokens of a session. */
  async function signUp(name = 'Ada Lovelace') {
    const n = `${String(Date.now())}${String(Math.floor(Math.random() * 1000))}`;
    const email = `ada${n}@example.com`;
    const phone = `+9198${n.slice(-8)}`;
    await api('POST', '/auth/register', { name, email, phone, turnstileToken: '' });
    const first = await api('POST', '/auth/verify-contact', {
      email,
      otp: await lastCode(phone),
      turnstileToken: '',
    });
    // From the sign-up's own session: a proof from anyone else would drop the number.
    const tokens = await api(
      'POST',
      '/auth/verify-email',
      { token: await lastLinkToken(email) },
      first.accessToken,
    );
    return { email, phone, ...tokens };
  }

  async function stop() {
    if (child.exitCode === null) {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await exited;
    }
    rmSync(dataDir, { recursive: true, force: true });
  }

  return { origin, api, outbox, lastCode, lastLinkToken, signUp, stop, log };
}

/** Headless Debian Chromium with a throwaway profile; `close()` removes it. `options` go to the
 * context (a viewport, touch). */
export async function launchBrowser(options = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'lumeno-browser-'));
  const context = await chromium.launchPersistentContext(profile, {
    ...options,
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
  async function close() {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  }
  return { context, close };
}

/** A JPEG of one colour drawn by the browser itself, as the bytes a camera file would hold. */
export async function drawnJpeg(page, colour, { width = 64, height = 48, quality = 0.9 } = {}) {
  const base64 = await page.evaluate(
    async ([fill, w, h, q]) => {
      const canvas = document.createElement('canvas');
      canvas.width = w;
      canvas.height = h;
      const context = canvas.getContext('2d');
      context.fillStyle = fill;
      context.fillRect(0, 0, w, h);
      const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', q));
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let text = '';
      for (const byte of bytes) text += String.fromCharCode(byte);
      return btoa(text);
    },
    [colour, width, height, quality],
  );
  return Buffer.from(base64, 'base64');
}

/** The whole upload protocol for one JPEG into an album: intent, PUT, confirm. `as` calls the API
 * as the uploading account. */
export async function uploadJpeg(as, albumId, filename, bytes) {
  const intent = await as('POST', '/uploads/intent', {
    filename,
    mimeType: 'image/jpeg',
    sizeBytes: bytes.length,
    albumId,
  });
  const put = await fetch(intent.uploadUrl, {
    method: 'PUT',
    headers: intent.headers,
    body: bytes,
  });
  if (!put.ok) throw new Error(`PUT ${filename}: ${String(put.status)}`);
  await as('POST', `/uploads/${intent.fileId}/confirm`);
}

/** Collects `page`'s script errors and console errors into `errors`, leaving out the browser's own
 * "Failed to load resource" lines for requests the service refuses on purpose (a wrong PIN, a
 * revoked link). Returns the page. */
export function collectPageErrors(page, errors) {
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource'))
      errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(error.message));
  return page;
}
