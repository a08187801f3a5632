// Measures the page thread while the upload screen takes a folder of 10,000
// photos and the queue works through them: the web UI's own modules (the
// upload screen, the queue, its run, the journal, the background sync, the API
// client over the native HTTP commands) and the program's real page bridge
// scripts, in jsdom, with only the native side of the bridge faked (it answers
// from prepared replies after a short delay). A heartbeat every 10 ms records
// the longest gap, as bench/upload/run.py does in the program, together with
// the page thread's own processor time in it; named pieces of the page's work
// (and the engine's garbage collections) are timed on their own so the gaps
// can be put down to them.
//   node bench/web/queue-10k.mjs [photo count, default 10000] [--pick-only] [--memory]
// --pick-only stops once the first photo is uploaded and everything picked is
// journaled; --memory (run node with --expose-gc) reports the heap held per
// photo. LUMENO_WEB_DIR names another copy of the web tree to measure (an older
// version, to compare with). jsdom builds elements far slower than a browser
// engine, so React's render figures are high here whatever the list's length;
// the queue's, the journal's and the bridge's are the ones to read.
import { readFileSync } from 'node:fs';
import { PerformanceObserver } from 'node:perf_hooks';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

// The program ships React's production build.
process.env.NODE_ENV = 'production';

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, '..', '..');
const web = process.env.LUMENO_WEB_DIR ?? join(repo, 'web');
const requireWeb = createRequire(join(web, 'package.json'));
const importWeb = (name) => import(pathToFileURL(requireWeb.resolve(name)).href);

const args = process.argv.slice(2);
const COUNT = Number(args.find((a) => /^\d+$/.test(a)) ?? 10000);
const PICK_ONLY = args.includes('--pick-only');
const MEMORY = args.includes('--memory');
const FOLDER = '/home/bench/Pictures/Card dump 2026/many';

// ---- the page: jsdom as the document, its globals where the page code looks for them

const { JSDOM } = await importWeb('jsdom');
const dom = new JSDOM('<!doctype html><html><body><div id="root"></div></body></html>', {
  url: 'http://lumeno.localhost/photos/upload',
  pretendToBeVisual: true,
  runScripts: 'outside-only',
});
const win = dom.window;
const KEEP_NODE = new Set([
  'setTimeout',
  'clearTimeout',
  'setInterval',
  'clearInterval',
  'queueMicrotask',
  'performance',
  'console',
  'structuredClone',
  'fetch',
  'Request',
  'Response',
  'Headers',
  'ReadableStream',
  'TextEncoder',
  'TextDecoder',
  'MessageChannel',
  'URL',
  'URLSearchParams',
  'AbortController',
  'AbortSignal',
  'Blob',
  'atob',
  'btoa',
  'crypto',
]);
for (const key of Object.getOwnPropertyNames(win)) {
  if (
    KEEP_NODE.has(key) ||
    key.startsWith('_') ||
    ['window', 'self', 'top', 'parent', 'globalThis'].includes(key)
  )
    continue;
  if (
    key in globalThis &&
    !['Event', 'EventTarget', 'CustomEvent', 'navigator', 'location'].includes(key)
  )
    continue;
  const value = win[key];
  try {
    Object.defineProperty(globalThis, key, {
      configurable: true,
      writable: true,
      value: typeof value === 'function' && !/^[A-Z]/.test(key) ? value.bind(win) : value,
    });
  } catch {
    // A few of node's own globals cannot be replaced; the page code does not use them.
  }
}
globalThis.window = win;
globalThis.matchMedia ??= () => ({
  matches: false,
  addEventListener() {},
  removeEventListener() {},
});
globalThis.IS_REACT_ACT_ENVIRONMENT = false;

// ---- the native side of the bridge: answers every command from prepared replies

const now = () => performance.now();
const spans = new Map(); // label -> {count, total, max}
const timeline = []; // [start, end, label]
// The page thread's own processor time, beside the wall clock: on a loaded machine the wall clock
// also counts the time the thread waited for a processor.
const threadMs = () => {
  const { user, system } = process.threadCpuUsage();
  return (user + system) / 1000;
};
const mark = () => ({ at: now(), cpu: threadMs() });
/** A piece of work from `start` (a mark) to now; or, for the engine's own reports, from and to. */
function record(label, start, end = null) {
  const from = typeof start === 'number' ? start : start.at;
  const to = end ?? now();
  const cpu = typeof start === 'number' ? null : threadMs() - start.cpu;
  const s = spans.get(label) ?? { count: 0, total: 0, max: 0, maxCpu: null };
  s.count += 1;
  s.total += to - from;
  s.max = Math.max(s.max, to - from);
  if (cpu !== null) s.maxCpu = Math.max(s.maxCpu ?? 0, cpu);
  spans.set(label, s);
  if (to - from >= 2) timeline.push([from, to, label]);
}
// The engine's own pauses, so that a gap nothing timed can be told apart from the page's work.
new PerformanceObserver((list) => {
  for (const entry of list.getEntries())
    record('(garbage collection)', entry.startTime, entry.startTime + entry.duration);
}).observe({ entryTypes: ['gc'] });
function timed(label, fn) {
  return function (...a) {
    const start = mark();
    try {
      return fn.apply(this, a);
    } finally {
      record(label, start);
    }
  };
}

const files = Array.from({ length: COUNT }, (_, i) => {
  const name = `IMG_${String(i).padStart(5, '0')}.jpg`;
  return {
    absPath: `${FOLDER}/${name}`,
    name,
    relPath: name,
    sizeBytes: 48000 + (i % 997),
    mtimeMs: 1765000000000 + i,
    mimeType: 'image/jpeg',
    needsConversion: false,
  };
});
const scanValue = JSON.stringify({
  files,
  skipped: [{ name: 'notes.txt', reason: 'not a photo' }],
  ignored: 3,
});
files.length = 0;

const ALBUM = { id: 'alb-1', name: 'Many', photoCount: 0 };
const PROFILE = {
  id: 'acct-1',
  name: 'Bench',
  email: 'bench@example.test',
  emailVerified: true,
  role: 'user',
};
let nextFile = 0;
const bodies = new Map(); // rid -> [status, json text]
let nextRid = 1;
const counters = { journalRows: 0, journalSaves: 0, journalLargest: 0, invokes: 0, put: 0 };
let firstUploadAt = null;

function service(method, url, body) {
  const path = new URL(url).pathname.replace(/^\/api/, '');
  const ok = (data) => [200, JSON.stringify({ success: true, data })];
  if (path === '/users/me') return ok(PROFILE);
  if (path === '/albums') return ok({ albums: [ALBUM], nextCursor: null });
  if (path === '/uploads/intent-batch') {
    const { items } = JSON.parse(body);
    return ok({
      accepted: items.map(() => ({
        fileId: `f${String(++nextFile)}`,
        uploadUrl: 'http://s3.test/put',
        headers: {},
      })),
      rejected: [],
    });
  }
  if (path === '/uploads/duplicate-check') return ok({ matches: [] });
  if (/^\/uploads\/[^/]+\/confirm$/.test(path)) {
    firstUploadAt ??= now();
    return ok({ id: path.split('/')[2] });
  }
  return [
    404,
    JSON.stringify({
      success: false,
      error: { code: 'NOT_FOUND', message: `no ${method} ${path}` },
    }),
  ];
}

// Only small requests are parsed whole: a large one (the journal) is read no further than its command.
function answer(request) {
  const head = /^\{"id":(\d+),"cmd":"([^"]+)"/.exec(request);
  const id = Number(head[1]);
  const cmd = head[2];
  counters.invokes += 1;
  const small = () => JSON.parse(request).args;
  const reply = (value) =>
    `{"id":${String(id)},"ok":true,"value":${value === undefined ? 'null' : JSON.stringify(value)}}`;
  switch (cmd) {
    case 'plugin:dialog|open':
      return [reply(FOLDER), 5];
    case 'upload_scan_folder':
      return [`{"id":${String(id)},"ok":true,"value":${scanValue}}`, 30];
    case 'upload_hash_file':
      return [
        reply(
          small().path.length.toString(16).padStart(64, '0').slice(0, 50) +
            String(id).padStart(14, '0'),
        ),
        1,
      ];
    case 'upload_transform_file': {
      const path = small().path;
      const name = path.slice(path.lastIndexOf('/') + 1);
      return [
        reply({
          path: `/tmp/lumeno-cache/${String(id)}-${name}`,
          filename: name,
          mimeType: 'image/jpeg',
          sizeBytes: 30000,
          transformed: true,
          maxEdge: 2160,
        }),
        2,
      ];
    }
    case 'upload_put_file': {
      const { key } = small();
      counters.put += 1;
      setTimeout(
        () =>
          win.__lumenoDeliverEvent(
            JSON.stringify({
              event: 'upload-progress',
              payload: { key, sentBytes: 15000, totalBytes: 30000 },
            }),
          ),
        1,
      );
      return [reply(null), 3];
    }
    case 'upload_journal_save': {
      // Counted from the text, not parsed: the native side's parse is not on the page's thread.
      let rows = 0;
      for (
        let at = request.indexOf('"candidate":');
        at >= 0;
        at = request.indexOf('"candidate":', at + 1)
      )
        rows += 1;
      counters.journalRows += rows;
      counters.journalSaves += 1;
      counters.journalLargest = Math.max(counters.journalLargest, rows);
      return [reply(null), 5];
    }
    case 'upload_journal_load':
      return [reply({ items: [] }), 2];
    case 'watch_take':
      return [reply({ owner: true, batches: [] }), 2];
    case 'plugin:http|fetch': {
      const { clientConfig } = small();
      const rid = nextRid++;
      const body =
        clientConfig.data === null
          ? undefined
          : Buffer.from(clientConfig.data, 'base64').toString();
      bodies.set(rid, service(clientConfig.method, clientConfig.url, body));
      return [reply(rid), 0];
    }
    case 'plugin:http|fetch_send': {
      const { rid } = small();
      const [status] = bodies.get(rid);
      return [
        reply({
          status,
          statusText: 'OK',
          url: 'http://svc.test',
          headers: [['content-type', 'application/json']],
          rid,
        }),
        2,
      ];
    }
    case 'plugin:http|fetch_read_body': {
      const { rid } = small();
      const entry = bodies.get(rid);
      bodies.delete(rid);
      const bytes =
        entry === undefined
          ? Buffer.from([1])
          : Buffer.concat([Buffer.from(entry[1]), Buffer.from([1])]);
      return [reply(bytes.toString('base64')), 0];
    }
    default:
      return [reply(null), 0];
  }
}

win.webkit = {
  messageHandlers: {
    lumeno: {
      postMessage: (request) =>
        new Promise((resolve) => {
          const start = mark();
          const [text, delay] = answer(request);
          record('(fake native side)', start);
          setTimeout(() => resolve(text), delay);
        }),
    },
  },
};
for (const script of ['ipc_world.js', 'ipc_shim.js']) {
  win.eval(readFileSync(join(repo, 'src', 'bridge', 'page', script), 'utf8'));
}
// The bridge's two crossings: the request (serialised, its id read in the other world, handed
// over) and the reply (parsed, the caller's continuation runs after it in the same task).
const dispatch = win.document.dispatchEvent.bind(win.document);
win.document.dispatchEvent = (event) => {
  if (event.type === 'lumeno-ipc:reply') {
    const start = mark();
    const out = dispatch(event);
    record('bridge: reply parsed', start);
    return out;
  }
  if (event.type === 'lumeno-ipc:request') {
    const start = mark();
    const out = dispatch(event);
    record('bridge: request handed over', start);
    return out;
  }
  return dispatch(event);
};
const jsonStringify = win.JSON.stringify;
win.JSON.stringify = function (value, ...rest) {
  const start = mark();
  try {
    return jsonStringify.call(this, value, ...rest);
  } finally {
    const cmd = typeof value?.cmd === 'string' ? value.cmd : 'other';
    record(`bridge: ${cmd} serialised`, start);
  }
};

// ---- the web UI's modules, as Vite builds them

const { createServer } = await importWeb('vite');
const vite = await createServer({
  root: web,
  configFile: join(web, 'vite.config.ts'),
  logLevel: 'error',
  appType: 'custom',
  server: { middlewareMode: true, hmr: false, watch: null },
});
const load = (path) => vite.ssrLoadModule(path);
const React = await importWeb('react');
// The profiling build is the production build that still reports render times.
const { createRoot } = await importWeb('react-dom/profiling');
const { createMemoryRouter, RouterProvider } = await importWeb('react-router');
const { ApiClient } = await load('/core/api/client.ts');
const { installApiFactory } = await load('/core/api/get-service-api.ts');
const { desktopFetch } = await load('/core/session/desktop-fetch.ts');
const { UploadPage } = await load('/upload/UploadPage.tsx');
const { uploadQueue, UploadQueue } = await load('/upload/upload-queue.ts');
const { desktopSync } = await load('/upload/desktop-sync.ts');
const journalModule = await load('/upload/upload-journal.ts');

installApiFactory(
  () =>
    new ApiClient({
      baseUrl: 'http://svc.test/api',
      transport: desktopFetch,
      getToken: () => 'token',
    }),
);

// Named pieces of the page's work: the synchronous part of each call.
for (const name of [
  'enqueue',
  'clearAll',
  'retryFailed',
  'attachJournal',
  'append',
  'takeIn',
  'startRun',
]) {
  const method = UploadQueue.prototype[name];
  if (typeof method === 'function') UploadQueue.prototype[name] = timed(`queue.${name}`, method);
}
const { ItemList } = await load('/upload/item-list.ts');
ItemList.prototype.concat = timed('ItemList.concat', ItemList.prototype.concat);
const { UploadRun } = await load('/upload/upload-run.ts');
UploadRun.prototype.run = timed('run.run (sync part)', UploadRun.prototype.run);
const writerProto = journalModule.JournalWriter.prototype;
writerProto.writeOnce = timed('journal: write (sync part)', writerProto.writeOnce);
// A slice of a long list runs from the task the queue waits for to its next wait (or the end).
let sliceStart = null;
const endSlice = () => {
  if (sliceStart !== null) record('queue: a slice taken in', sliceStart);
  sliceStart = null;
};
if (typeof uploadQueue.nextTask === 'function') {
  uploadQueue.nextTask = () => {
    endSlice();
    return new Promise((resolve) =>
      setTimeout(() => {
        sliceStart = mark();
        resolve();
      }, 0),
    );
  };
  const takeIn = UploadQueue.prototype.takeIn;
  UploadQueue.prototype.takeIn = function (...a) {
    endSlice();
    return takeIn.apply(this, a);
  };
}
const getSnapshot = uploadQueue.getSnapshot;
uploadQueue.getSnapshot = timed('queue.getSnapshot', getSnapshot);
const listeners = uploadQueue.subscribe;
uploadQueue.subscribe = (listener) => listeners(timed('queue listener', listener));

// ---- the heartbeat, as the benchmark injects it

// Besides the wall-clock gap, the page thread's own processor time in it: on a loaded machine a
// gap can be the thread waiting for a processor, which no change to the page's code removes.
const beat = { max: 0, at: 0, maxBusy: 0, busyAt: 0, last: now(), lastCpu: threadMs(), gaps: [] };
let beating = null;
function startHeartbeat() {
  beat.last = now();
  beat.lastCpu = threadMs();
  beating = setInterval(() => {
    const t = now();
    const cpu = threadMs();
    const gap = t - beat.last - 10;
    const busy = Math.min(gap, cpu - beat.lastCpu);
    if (gap > beat.max) {
      beat.max = gap;
      beat.at = t;
    }
    if (busy > beat.maxBusy) {
      beat.maxBusy = busy;
      beat.busyAt = t;
    }
    if (gap > 20) beat.gaps.push([beat.last, t, gap, busy]);
    beat.last = t;
    beat.lastCpu = cpu;
  }, 10);
}

function heapMiB() {
  globalThis.gc?.();
  globalThis.gc?.();
  return process.memoryUsage().heapUsed / 1048576;
}

// ---- the flow: open the screen, choose the album, choose the folder, let the run go

const until = async (what, test, ms = 600000) => {
  const end = Date.now() + ms;
  while (!test()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 5));
  }
};
const button = (name) =>
  [...document.querySelectorAll('button')].find((b) => b.textContent.includes(name));

const stopSync = desktopSync.activate('acct-1');
const router = createMemoryRouter(
  [{ path: '/photos/upload', element: React.createElement(UploadPage) }],
  {
    initialEntries: ['/photos/upload'],
  },
);
const root = createRoot(document.getElementById('root'));
root.render(
  React.createElement(
    React.Profiler,
    {
      id: 'upload',
      onRender: (_id, phase, actual, _base, startTime, commitTime) =>
        record(`react ${phase} render`, commitTime - actual, commitTime),
    },
    React.createElement(RouterProvider, { router }),
  ),
);

await until('the album grid', () => document.body.textContent.includes('Many'));
button('Next').click();
await until('the photo step', () => button('Choose a folder') !== undefined);
await new Promise((r) => setTimeout(r, 400));
const heapBefore = MEMORY ? heapMiB() : 0;

startHeartbeat();
const picked = now();
button('Choose a folder').click();
await until('the queue', () => uploadQueue.getSnapshot().items.length === COUNT);
const queuedAt = now();
await until('the first upload', () => firstUploadAt !== null);
await until('every pick journaled', () => counters.journalRows >= COUNT);
let heapQueued = 0;
if (MEMORY) {
  clearInterval(beating);
  heapQueued = heapMiB();
  startHeartbeat();
}
const firstSeconds = (firstUploadAt - picked) / 1000;
if (PICK_ONLY) {
  uploadQueue.stop();
  await until('the stop', () => !uploadQueue.getSnapshot().running);
} else {
  await until(
    'the end of the run',
    () => {
      const s = uploadQueue.getSnapshot();
      return !s.running && s.summary !== null;
    },
    3600000,
  );
}
const ended = now();
await new Promise((r) => setTimeout(r, 500));
clearInterval(beating);
const heapEnd = MEMORY ? heapMiB() : 0;

const snapshot = uploadQueue.getSnapshot();
const heading = document.querySelector('#upload-step-queue')?.textContent;
const out = (line) => process.stdout.write(`${line}\n`);
out(
  `photos ${String(COUNT)}${PICK_ONLY ? ' (stopped after the first upload)' : ''}: "${heading}"; summary ${JSON.stringify(snapshot.summary)}`,
);
out(
  `pick -> queue ${((queuedAt - picked) / 1000).toFixed(2)} s; pick -> first upload ${firstSeconds.toFixed(2)} s; the whole run ${((ended - picked) / 1000).toFixed(1)} s`,
);
out(
  `longest page task ${beat.max.toFixed(1)} ms (at +${((beat.at - picked) / 1000).toFixed(2)} s); gaps over 20 ms: ${String(beat.gaps.length)}, over 50 ms: ${String(beat.gaps.filter((g) => g[2] > 50).length)}`,
);
out(
  `longest stretch of the page thread's own processor time between beats ${beat.maxBusy.toFixed(1)} ms (at +${((beat.busyAt - picked) / 1000).toFixed(2)} s)`,
);
out(
  `journal: ${String(counters.journalSaves)} saves, ${String(counters.journalRows)} rows, largest save ${String(counters.journalLargest)} rows; ${String(counters.invokes)} native calls`,
);
const perPhoto = (mib) =>
  `${mib.toFixed(1)} MiB = ${((mib * 1048576) / COUNT).toFixed(0)} bytes a photo`;
if (MEMORY)
  out(
    `heap held once queued ${perPhoto(heapQueued - heapBefore)}; after the run ${perPhoto(heapEnd - heapBefore)}`,
  );
out('\nlongest gaps and the timed work inside them:');
for (const [from, to, gap, busy] of [...beat.gaps].sort((a, b) => b[2] - a[2]).slice(0, 8)) {
  const inside = new Map();
  for (const [s, e, label] of timeline) {
    if (e <= from || s >= to) continue;
    inside.set(label, (inside.get(label) ?? 0) + (Math.min(e, to) - Math.max(s, from)));
  }
  const parts = [...inside]
    .sort((a, b) => b[1] - a[1])
    .map(([l, ms]) => `${l} ${ms.toFixed(1)}`)
    .join(', ');
  out(
    `  ${gap.toFixed(1)} ms (${busy.toFixed(0)} ms on the processor) at +${((to - picked) / 1000).toFixed(2)} s: ${parts || '(nothing timed)'}`,
  );
}
// A collection that falls inside a piece of work is the engine's, not the piece's: the third
// figure leaves it out.
const collections = timeline.filter(([, , label]) => label === '(garbage collection)');
const lessCollection = new Map();
for (const [start, end, label] of timeline) {
  if (label === '(garbage collection)') continue;
  let own = end - start;
  for (const [s, e] of collections) own -= Math.max(0, Math.min(e, end) - Math.max(s, start));
  lessCollection.set(label, Math.max(lessCollection.get(label) ?? 0, own));
}
out(
  '\ntimed work (count; longest: wall clock, less collections inside it, processor time; total ms):',
);
for (const [label, s] of [...spans].sort((a, b) => b[1].max - a[1].max)) {
  const own = label === '(garbage collection)' ? s.max : (lessCollection.get(label) ?? s.max);
  const cpu = s.maxCpu === null ? '-' : s.maxCpu.toFixed(1);
  out(
    `  ${label.padEnd(44)} ${String(s.count).padStart(7)} ${s.max.toFixed(1).padStart(7)} ${own.toFixed(1).padStart(7)} ${cpu.padStart(7)} ${s.total.toFixed(0).padStart(7)}`,
  );
}

stopSync();
root.unmount();
await vite.close();
process.exit(0);
