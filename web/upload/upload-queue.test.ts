import { describe, expect, it, vi } from 'vitest';
import { ApiError, ServiceUnreachableError } from '../core';
import { tierPlanFor, type TierCode } from './tiers';
import type { QueueJournal } from './upload-journal';
import {
  CHANGED,
  pacedNotifier,
  UploadQueue,
  VANISHED,
  type UploadQueueOptions,
  type UploadQueuePorts,
} from './upload-queue';
import { ALREADY_IN_UPLOAD, DISK_STOP, OUTAGE_LIMIT_MS, OUTAGE_STOP } from './upload-run';
import type { UploadItem } from './upload-types';
import { candidate, FakeEngine, FakeService, hashOf, sentHash } from './upload-test-kit';

function setUp(ports: UploadQueuePorts = {}, options: UploadQueueOptions = {}) {
  const engine = new FakeEngine();
  const api = new FakeService();
  const notices: { title: string; body?: string }[] = [];
  const queue = new UploadQueue({
    ports: {
      engine,
      api,
      notifier: {
        isWindowVisible: () => Promise.resolve(false),
        notify: (title, body) => {
          notices.push(body === undefined ? { title } : { title, body });
          return Promise.resolve();
        },
      },
      ...ports,
    },
    schedule: (notify) => {
      notify();
    },
    wait: () => Promise.resolve(),
    ...options,
  });
  return { queue, engine, api, notices };
}

function settled(queue: UploadQueue): Promise<void> {
  return new Promise<void>((resolve) => {
    const check = () => {
      if (!queue.getSnapshot().running) {
        unsubscribe();
        resolve();
      }
    };
    const unsubscribe = queue.subscribe(check);
    check();
  }).then(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

function names(count: number, prefix = 'p'): ReturnType<typeof candidate>[] {
  return Array.from({ length: count }, (_, i) => candidate(`${prefix}${String(i)}.jpg`));
}

function states(queue: UploadQueue): string[] {
  return queue
    .getSnapshot()
    .items.toArray()
    .map((item) => item.state);
}

const plan = (tier?: TierCode) => tierPlanFor(tier, null);

describe('UploadQueue run', () => {
  it("sends each file's modification time with its intent, for its capture time", async () => {
    const { queue, api } = setUp();
    queue.enqueue([{ ...candidate('dated.jpg'), mtimeMs: 1717236000000 }], 'a1', plan('original'));
    await settled(queue);
    expect(api.batches[0]?.[0]?.fileModifiedAt).toBe('2024-06-01T10:00:00.000Z');
  });

  it('uploads in waves of 50, one batch intent each, and removes the copies of each wave once its uploads end', async () => {
    const { queue, engine, api, notices } = setUp();
    queue.enqueue(names(120), 'a1', plan('edge_2160'));
    await settled(queue);

    expect(states(queue).every((s) => s === 'done')).toBe(true);
    expect(api.batches.map((b) => b.length)).toEqual([50, 50, 20]);
    expect(api.batches[0]?.[0]).toMatchObject({
      filename: 'p0.jpg',
      albumId: 'a1',
      sourceSha256: hashOf('/photos/p0.jpg'),
      resolutionCode: 'edge_2160',
    });
    // A candidate without a file time sends none.
    expect(api.batches[0]?.[0]).not.toHaveProperty('fileModifiedAt');
    expect(api.confirmed).toHaveLength(120);
    // Each confirm names the bytes its PUT sent, for the service to check what it stored.
    expect(api.confirmedHashes.get('f1')).toBe(sentHash('/cache/p0-1.jpg'));
    expect(engine.cleaned.map((paths) => paths.length)).toEqual([50, 50, 20]);
    expect(queue.getSnapshot().summary).toEqual({
      total: 120,
      uploaded: 120,
      skipped: 0,
      failed: 0,
      stopped: false,
    });
    expect(queue.getSnapshot().stats.percent).toBe(100);
    expect(notices).toEqual([{ title: 'Upload finished', body: '120 uploaded' }]);
  });

  it('skips what the album holds before any re-encoding, and original sends no resolution code', async () => {
    const { queue, engine, api, notices } = setUp();
    api.held.add(hashOf('/photos/p1.jpg'));
    queue.enqueue(names(3), 'a1', plan());
    await settled(queue);

    expect(states(queue)).toEqual(['done', 'skipped', 'done']);
    expect(queue.getSnapshot().items.at(1)?.message).toBe('Already in this album');
    expect(engine.transformed).toEqual(['/photos/p0.jpg', '/photos/p2.jpg']);
    expect(api.batches[0]?.every((input) => !('resolutionCode' in input))).toBe(true);
    expect(engine.cleaned).toEqual([]);
    expect(notices[0]?.body).toBe('2 uploaded · 1 already there');
  });

  it('without any hash makes no duplicate check and sends no sourceSha256', async () => {
    const engine = new FakeEngine();
    engine.hashFile = () => Promise.reject(new Error('cannot open'));
    const { queue, api } = setUp({ engine });
    queue.enqueue(names(4), 'a1', plan('edge_4320'));
    await settled(queue);

    expect(api.duplicateChecks).toEqual([]);
    expect(api.batches[0]?.some((input) => 'sourceSha256' in input)).toBe(false);
    expect(states(queue)).toEqual(['done', 'done', 'done', 'done']);
  });

  it('signs each file on its own when the batch answer does not add up', async () => {
    const api = new FakeService();
    api.intentBatch = () => Promise.resolve({ accepted: [api.intent()], rejected: [] });
    const { queue } = setUp({ api });
    queue.enqueue(names(3), 'a1', plan());
    await settled(queue);

    expect(api.singles.map((input) => input.filename)).toEqual(['p0.jpg', 'p1.jpg', 'p2.jpg']);
    expect(states(queue)).toEqual(['done', 'done', 'done']);
  });

  it.each([
    [
      'a 403 on the batch',
      new ApiError(403, { code: 'FORBIDDEN', message: 'No more.', traceId: '' }),
    ],
    [
      'a full account',
      new ApiError(400, { code: 'STORAGE_LIMIT_EXCEEDED', message: 'Storage full.', traceId: '' }),
    ],
  ])('stops the run on %s and keeps every ready file queued', async (_, refusal) => {
    const api = new FakeService();
    api.intentBatch = () => Promise.reject(refusal);
    const { queue, engine } = setUp({ api });
    queue.enqueue(names(60), 'a1', plan('edge_2160'));
    await settled(queue);

    const snapshot = queue.getSnapshot();
    expect(states(queue).every((s) => s === 'queued')).toBe(true);
    expect(snapshot.summary).toMatchObject({ stopped: true, message: refusal.message });
    expect(snapshot.notice).toBe(refusal.message);
    // The second wave is never started, and the first wave's copies are removed.
    expect(engine.hashed).toHaveLength(50);
    expect(engine.cleaned[0]).toHaveLength(50);
  });

  it('stops on a rejection with the account-stop code and fails other rejections alone', async () => {
    const api = new FakeService();
    api.intentBatch = (items) =>
      Promise.resolve({
        accepted: items.slice(1).map(() => api.intent()),
        rejected: [{ index: 0, reason: 'Not a photo.', code: 'VALIDATION_ERROR' }],
      });
    const { queue } = setUp({ api });
    queue.enqueue(names(2), 'a1', plan());
    await settled(queue);
    expect(states(queue)).toEqual(['error', 'done']);
    expect(queue.getSnapshot().items.at(0)?.message).toBe('Not a photo.');

    api.intentBatch = () =>
      Promise.resolve({
        accepted: [],
        rejected: [{ index: 0, reason: '', code: 'STORAGE_LIMIT_EXCEEDED' }],
      });
    queue.enqueue(names(1, 'q'), 'a1', plan());
    await settled(queue);
    expect(queue.getSnapshot().notice).toBe('Upload stopped');
    expect(states(queue)[2]).toBe('queued');
  });

  it('re-signs the same file id on a later attempt, and signs anew when that fails', async () => {
    const engine = new FakeEngine();
    let puts = 0;
    engine.putFile = (key, _u, _h, path) => {
      engine.put.push({ key, path });
      puts += 1;
      return puts <= 2
        ? // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- native commands fail with strings
          Promise.reject('upload failed (403 Forbidden): the upload link has expired')
        : Promise.resolve({ sha256: sentHash(path) });
    };
    const api = new FakeService();
    let refreshes = 0;
    const refresh = api.refreshIntent;
    api.refreshIntent = (fileId) => {
      refreshes += 1;
      return refreshes === 1 ? refresh(fileId) : Promise.reject(new Error('gone'));
    };
    const { queue } = setUp({ engine, api });
    queue.enqueue(names(1), 'a1', plan());
    await settled(queue);

    expect(engine.put.map((p) => p.key)).toEqual(['f1', 'f1', 'f2']);
    expect(refreshes).toBe(2);
    expect(api.singles).toHaveLength(1);
    expect(states(queue)).toEqual(['done']);
  });

  it('fails a file after three attempts with the last failure, confirm tried three times each', async () => {
    const api = new FakeService();
    api.confirm = (fileId) => {
      api.confirmed.push(fileId);
      // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- not an error object on purpose
      return Promise.reject('not a record');
    };
    const { queue, notices } = setUp({ api });
    queue.enqueue(names(1), 'a1', plan());
    await settled(queue);

    const item = queue.getSnapshot().items.at(0);
    expect(item).toMatchObject({ state: 'error', message: 'Confirm failed', fileId: 'f1' });
    expect(api.confirmed).toHaveLength(9);
    expect(notices).toEqual([{ title: 'Upload finished with problems', body: '1 failed' }]);
  });

  it('applies the tier the engine fell back to', async () => {
    const engine = new FakeEngine();
    const transform = engine.transformFile;
    engine.transformFile = async (path, options) => ({
      ...(await transform(path, options)),
      maxEdge: 4320,
    });
    const { queue, api } = setUp({ engine });
    queue.enqueue(names(1), 'a1', plan('edge_6480'));
    await settled(queue);
    expect(api.batches[0]?.[0]?.resolutionCode).toBe('edge_4320');
    expect(queue.getSnapshot().items.at(0)?.prepared?.tier).toBe('edge_4320');
  });

  it('re-encodes again when failed files are retried', async () => {
    const engine = new FakeEngine();
    const transform = engine.transformFile;
    let fail = true;
    engine.transformFile = (path, options) =>
      fail
        ? // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- native commands fail with strings
          Promise.reject('cannot decode p0.jpg: broken')
        : transform(path, options);
    const { queue } = setUp({ engine });
    queue.enqueue(names(1), 'a1', plan('edge_2160'));
    await settled(queue);
    expect(queue.getSnapshot().items.at(0)).toMatchObject({
      state: 'error',
      message: 'cannot decode p0.jpg: broken',
    });

    fail = false;
    queue.retryFailed('a1', plan('edge_2160'));
    await settled(queue);
    expect(states(queue)).toEqual(['done']);
    expect(engine.transformed).toEqual(['/photos/p0.jpg']);
  });

  it('cancelled while hashing: nothing further starts, copies of earlier waves are removed', async () => {
    const engine = new FakeEngine();
    const { queue, api } = setUp({ engine });
    const hash = engine.hashFile;
    let cancelled = false;
    engine.hashFile = (path) => {
      // The first file of the second wave is being hashed when the user cancels.
      if (path === '/photos/p50.jpg' && !cancelled) {
        cancelled = true;
        queue.stop();
      }
      return hash(path);
    };
    queue.enqueue(names(60), 'a1', plan('edge_2160'));
    await settled(queue);

    const snapshot = queue.getSnapshot();
    expect(
      states(queue)
        .slice(0, 50)
        .every((s) => s === 'done'),
    ).toBe(true);
    expect(
      states(queue)
        .slice(50)
        .every((s) => s === 'queued'),
    ).toBe(true);
    expect(engine.hashed.length).toBeLessThanOrEqual(54);
    expect(api.batches).toHaveLength(1);
    expect(engine.cleaned.map((paths) => paths.length)).toEqual([50]);
    expect(snapshot.summary).toMatchObject({ stopped: true, uploaded: 50 });
    expect(snapshot.notice).toBe('Cancelling. The photo already in flight will finish.');

    // "Upload the rest" goes on with the same queue.
    queue.start('a1', plan('edge_2160'));
    await settled(queue);
    expect(states(queue).every((s) => s === 'done')).toBe(true);
  });

  it('a storage PUT that always fails costs three attempts, then the photo fails and the rest go on', async () => {
    const engine = new FakeEngine();
    const put = engine.putFile;
    engine.putFile = (key, url, headers, path) => {
      if (path.endsWith('/p1.jpg')) {
        engine.put.push({ key, path });
        // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- native commands fail with strings
        return Promise.reject('upload failed (503 Service Unavailable): try later');
      }
      return put(key, url, headers, path);
    };
    const { queue, api } = setUp({ engine });
    const seen = new Set<string | null>();
    queue.subscribe(() => seen.add(queue.getSnapshot().waitingFor));
    queue.enqueue(names(3), 'a1', plan());
    await settled(queue);

    expect(states(queue)).toEqual(['done', 'error', 'done']);
    expect(queue.getSnapshot().items.at(1)?.message).toBe(
      'upload failed (503 Service Unavailable): try later',
    );
    expect(engine.put.filter((p) => p.path.endsWith('/p1.jpg'))).toHaveLength(3);
    expect(api.refreshed).toEqual(['f2', 'f2']);
    // The service answered all along: nothing was waited for.
    expect(seen.has('service')).toBe(false);
  });

  it('a PUT that cannot get through while the service is gone is not counted; a service gone for good ends the run', async () => {
    // The service comes and goes: each transfer that breaks off is followed by a wait for it.
    const engine = new FakeEngine();
    const api = new FakeService();
    let breaks = 4;
    let unreachable = false;
    const put = engine.putFile;
    engine.putFile = (key, url, headers, path) => {
      if (breaks > 0) {
        breaks -= 1;
        unreachable = true;
        engine.put.push({ key, path });
        // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- native commands fail with strings
        return Promise.reject('upload failed: Failed to connect to 127.0.0.1 port 3000');
      }
      return put(key, url, headers, path);
    };
    const refresh = api.refreshIntent;
    api.refreshIntent = (fileId) => {
      if (unreachable) {
        unreachable = false;
        return Promise.reject(new ServiceUnreachableError(new TypeError('Failed to fetch')));
      }
      return refresh(fileId);
    };
    const { queue } = setUp({ api, engine });
    queue.enqueue(names(1), 'a1', plan());
    await idle(queue);
    expect(states(queue)).toEqual(['done']);

    // Never back: after half an hour of waiting the run ends, its photos kept for later.
    const gone = new FakeService();
    gone.intentBatch = () =>
      Promise.reject(new ServiceUnreachableError(new TypeError('Failed to fetch')));
    let waited = 0;
    const { queue: patient } = setUp(
      { api: gone },
      {
        wait: (ms) => {
          waited += ms;
          return Promise.resolve();
        },
      },
    );
    patient.enqueue(names(2), 'a1', plan());
    await idle(patient);
    expect(states(patient)).toEqual(['queued', 'queued']);
    expect(patient.getSnapshot().summary).toMatchObject({ stopped: true, failed: 0 });
    expect(patient.getSnapshot().notice).toBe(OUTAGE_STOP);
    expect(waited).toBeGreaterThanOrEqual(OUTAGE_LIMIT_MS);
    expect(waited).toBeLessThan(OUTAGE_LIMIT_MS + 20_000);
  });

  it('a disk that holds only a few copies gets them back as photos go up; one that holds none ends the run', async () => {
    const engine = new FakeEngine();
    const held = new Set<string>();
    let most = 0;
    let room = 3;
    const transform = engine.transformFile;
    engine.transformFile = async (path, options) => {
      const result = await transform(path, options);
      if (held.size >= room) {
        // eslint-disable-next-line @typescript-eslint/only-throw-error -- native commands fail with strings
        throw 'cannot write /cache/x.jpg: No space left on device';
      }
      held.add(result.path);
      most = Math.max(most, held.size);
      return result;
    };
    engine.cleanupTransforms = (paths) => {
      engine.cleaned.push([...paths]);
      for (const path of paths) held.delete(path);
      return Promise.resolve();
    };
    const { queue } = setUp({ engine });
    queue.enqueue(names(10), 'a1', plan('edge_2160'));
    await settled(queue);
    expect(states(queue).every((s) => s === 'done')).toBe(true);
    expect(most).toBe(3);
    expect(held.size).toBe(0);

    room = 0;
    queue.enqueue(names(2, 'q'), 'a1', plan('edge_2160'));
    await settled(queue);
    expect(states(queue).slice(10)).toEqual(['queued', 'queued']);
    expect(queue.getSnapshot().summary).toMatchObject({ stopped: true, failed: 0 });
    expect(queue.getSnapshot().notice).toBe(DISK_STOP);
  });

  it('"Retry failed" after the upload size changed signs the photo anew, at the same size re-signs it', async () => {
    const engine = new FakeEngine();
    const transform = engine.transformFile;
    engine.transformFile = async (path, options) => ({
      ...(await transform(path, options)),
      sizeBytes: (options.maxEdge ?? 9000) * 2,
    });
    let failing = true;
    const put = engine.putFile;
    engine.putFile = (key, url, headers, path) => {
      if (failing) {
        // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- native commands fail with strings
        return Promise.reject('upload failed (500 Internal Server Error): ');
      }
      return put(key, url, headers, path);
    };
    const { queue, api } = setUp({ engine });
    queue.enqueue(names(2), 'a1', plan('edge_2160'));
    await settled(queue);
    expect(states(queue)).toEqual(['error', 'error']);
    expect(api.batches.flat().map((input) => input.sizeBytes)).toEqual([4320, 4320]);

    failing = false;
    const refreshedBefore = api.refreshed.length;
    queue.retryFailed('a1', plan('edge_4320'));
    await settled(queue);
    expect(states(queue)).toEqual(['done', 'done']);
    expect(api.refreshed).toHaveLength(refreshedBefore);
    expect(api.batches.at(-1)?.map((input) => input.sizeBytes)).toEqual([8640, 8640]);
    expect(engine.put.map((p) => p.key)).toEqual(['f3', 'f4']);
  });

  it('the same photo twice in one wave goes up once', async () => {
    const engine = new FakeEngine();
    engine.hashFile = (path) => Promise.resolve(hashOf(path.replace(/copy-/, '')));
    const { queue, api } = setUp({ engine });
    queue.enqueue(
      [candidate('a.jpg'), candidate('copy-a.jpg'), candidate('b.jpg'), candidate('copy-a.jpg')],
      'a1',
      plan('edge_2160'),
    );
    await settled(queue);
    expect(states(queue)).toEqual(['done', 'skipped', 'done', 'skipped']);
    expect(queue.getSnapshot().items.at(1)?.message).toBe(ALREADY_IN_UPLOAD);
    expect(api.batches.flat().map((input) => input.filename)).toEqual(['a.jpg', 'b.jpg']);
    expect(engine.transformed).toEqual(['/photos/a.jpg', '/photos/b.jpg']);
  });

  it('drops updates of a run started before the list was cleared', async () => {
    const engine = new FakeEngine();
    let release: () => void = () => undefined;
    engine.putFile = () =>
      new Promise<{ sha256: string }>((resolve) => {
        release = () => {
          resolve({ sha256: 'ab'.repeat(32) });
        };
      });
    const { queue } = setUp({ engine });
    queue.enqueue(names(1), 'a1', plan());
    await new Promise((r) => setTimeout(r, 0));
    expect(states(queue)).toEqual(['uploading']);

    queue.clearAll();
    release();
    await settled(queue);
    expect(queue.getSnapshot()).toMatchObject({ summary: null, notice: null, running: false });
    expect(queue.getSnapshot().items.length).toBe(0);
  });

  it('counts progress from upload events of the mapped file only', async () => {
    const engine = new FakeEngine();
    let release: () => void = () => undefined;
    engine.putFile = () =>
      new Promise<{ sha256: string }>((resolve) => {
        release = () => {
          resolve({ sha256: 'ab'.repeat(32) });
        };
      });
    const { queue } = setUp({ engine });
    queue.enqueue([candidate('a.jpg', 2000)], 'a1', plan());
    await new Promise((r) => setTimeout(r, 0));

    queue.applyProgress('f1', 500, 1000);
    queue.applyProgress('unknown', 1000, 1000);
    expect(queue.getSnapshot().items.at(0)?.progress).toBe(50);
    expect(queue.getSnapshot().stats).toMatchObject({ settledBytes: 1000, percent: 50 });
    queue.applyProgress('f1', 5, 0);
    expect(queue.getSnapshot().items.at(0)?.progress).toBe(0);
    release();
    await settled(queue);
    expect(queue.getSnapshot().stats).toMatchObject({ done: 1, settledBytes: 2000, percent: 100 });
  });
});

/** Until no run is going and none starts by itself right after. */
async function idle(queue: UploadQueue): Promise<void> {
  for (;;) {
    await settled(queue);
    await new Promise((resolve) => setTimeout(resolve, 5));
    if (!queue.getSnapshot().running) return;
  }
}

/** A journal that keeps the last word about each item, as the native one does. */
class MemoryJournal implements QueueJournal {
  kept = new Map<string, UploadItem>();
  notes = 0;
  note(item: UploadItem): void {
    this.notes += 1;
    this.kept.set(item.id, item);
  }
  remove(ids: readonly string[]): void {
    for (const id of ids) this.kept.delete(id);
  }
  load(): Promise<UploadItem[]> {
    return Promise.resolve([...this.kept.values()]);
  }
  written: Promise<void> = Promise.resolve();
  flush(): Promise<void> {
    return this.written;
  }
}

function journaled(id: string, name: string, fields: Partial<UploadItem> = {}): UploadItem {
  return {
    id,
    candidate: candidate(name),
    state: 'queued',
    progress: 0,
    target: { albumId: 'a1' },
    ...fields,
  };
}

describe('UploadQueue journal, resume and waiting', () => {
  it('journals every change of state but no progress tick, and forgets cleared items', async () => {
    const engine = new FakeEngine();
    let release: () => void = () => undefined;
    engine.putFile = (key, _u, _h, path) => {
      engine.put.push({ key, path });
      return new Promise<{ sha256: string }>((resolve) => {
        release = () => {
          resolve({ sha256: sentHash(path) });
        };
      });
    };
    const { queue } = setUp({ engine });
    const journal = new MemoryJournal();
    queue.attachJournal(journal);
    queue.enqueue([candidate('a.jpg', 2000)], 'a1', plan());
    await new Promise((r) => setTimeout(r, 0));
    const before = journal.notes;
    for (let sent = 100; sent <= 1000; sent += 100) queue.applyProgress('f1', sent, 1000);
    expect(journal.notes).toBe(before);
    expect(journal.kept.get('0:/photos/a.jpg')).toMatchObject({ state: 'uploading', fileId: 'f1' });

    release();
    await idle(queue);
    expect(journal.kept.get('0:/photos/a.jpg')).toMatchObject({
      state: 'done',
      sha256: hashOf('/photos/a.jpg'),
      target: { albumId: 'a1' },
    });
    queue.clearAll();
    expect(journal.kept.size).toBe(0);
  });

  it('hashes and sends nothing of a run before its photos are journaled', async () => {
    // A wait that never ends: only the journal lets the run go.
    const { queue, engine } = setUp({}, { wait: () => new Promise<void>(() => undefined) });
    const journal = new MemoryJournal();
    let written: () => void = () => undefined;
    journal.written = new Promise<void>((resolve) => {
      written = resolve;
    });
    queue.attachJournal(journal);
    queue.enqueue([candidate('a.jpg'), candidate('b.jpg')], 'a1', plan());
    await new Promise((r) => setTimeout(r, 10));
    expect(queue.getSnapshot().running).toBe(true);
    expect(engine.hashed).toEqual([]);
    written();
    await idle(queue);
    expect(engine.hashed).toEqual(['/photos/a.jpg', '/photos/b.jpg']);
  });

  it('resumes where it stopped: confirmed files are not sent again, known ids are re-signed, changed and vanished files are reported', async () => {
    const engine = new FakeEngine();
    const api = new FakeService();
    const { queue } = setUp({ engine, api });
    const offered = [
      journaled('7:/photos/sent.jpg', 'sent.jpg', { state: 'confirming', fileId: 'old-1' }),
      journaled('8:/photos/half.jpg', 'half.jpg', { state: 'uploading', fileId: 'old-2' }),
      journaled('9:/photos/new.jpg', 'new.jpg'),
      journaled('10:/photos/gone.jpg', 'gone.jpg', { state: 'error', message: 'timeout' }),
      journaled('11:/photos/edited.jpg', 'edited.jpg', { state: 'hashing' }),
    ];
    for (const name of ['sent.jpg', 'half.jpg', 'new.jpg']) {
      engine.onDisk.set(`/photos/${name}`, candidate(name));
    }
    engine.onDisk.set('/photos/edited.jpg', { ...candidate('edited.jpg'), sizeBytes: 999 });
    // The service confirmed sent.jpg before the program was killed.
    api.held.add(hashOf('/photos/sent.jpg'));
    const journal = new MemoryJournal();
    queue.attachJournal(journal);
    queue.offerResume(offered);
    expect(queue.getSnapshot().resumeCount).toBe(5);

    await queue.resume('a1', plan());
    await idle(queue);

    const byName = new Map(
      queue
        .getSnapshot()
        .items.toArray()
        .map((i) => [i.candidate.name, i]),
    );
    expect(byName.get('sent.jpg')).toMatchObject({
      state: 'skipped',
      message: 'Already in this album',
    });
    expect(byName.get('half.jpg')).toMatchObject({ state: 'done', fileId: 'old-2' });
    expect(byName.get('new.jpg')?.state).toBe('done');
    expect(byName.get('gone.jpg')).toMatchObject({ state: 'error', message: VANISHED });
    expect(byName.get('edited.jpg')).toMatchObject({ state: 'error', message: CHANGED });
    expect(api.refreshed).toEqual(['old-2']);
    expect(api.batches.map((b) => b.map((i) => i.filename))).toEqual([['new.jpg']]);
    expect(engine.put.map((p) => p.path).sort()).toEqual(['/photos/half.jpg', '/photos/new.jpg']);
    expect(queue.getSnapshot().resumeCount).toBe(0);

    // New photos get ids of their own after the resumed ones.
    queue.enqueue([candidate('later.jpg')], 'a1', plan());
    expect(queue.getSnapshot().items.at(5)?.id).toBe('12:/photos/later.jpg');
    await idle(queue);
  });

  it('discarding the offer forgets its journal entries', () => {
    const { queue } = setUp();
    const journal = new MemoryJournal();
    queue.attachJournal(journal);
    const offered = journaled('3:/photos/a.jpg', 'a.jpg');
    journal.kept.set(offered.id, offered);
    queue.offerResume([offered]);
    queue.discardResume();
    expect(queue.getSnapshot().resumeCount).toBe(0);
    expect(journal.kept.size).toBe(0);
  });

  it('waits for the service instead of failing files, and a cancel while waiting fails nothing', async () => {
    const api = new FakeService();
    let down = 3;
    const batch = api.intentBatch;
    api.intentBatch = (items) => {
      if (down > 0) {
        down -= 1;
        return Promise.reject(new ServiceUnreachableError(new TypeError('Failed to fetch')));
      }
      return batch(items);
    };
    const engine = new FakeEngine();
    let storageDown = 2;
    const put = engine.putFile;
    engine.putFile = (key, url, headers, path) => {
      if (storageDown > 0) {
        storageDown -= 1;
        // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- native commands fail with strings
        return Promise.reject(
          'upload failed: Failed to connect to 127.0.0.1 port 3000: Connection refused',
        );
      }
      return put(key, url, headers, path);
    };
    const { queue } = setUp({ api, engine });
    const seen = new Set<string | null>();
    queue.subscribe(() => seen.add(queue.getSnapshot().waitingFor));
    queue.enqueue(names(3), 'a1', plan());
    await idle(queue);
    expect(states(queue)).toEqual(['done', 'done', 'done']);
    expect(seen.has('service')).toBe(true);
    expect(queue.getSnapshot().waitingFor).toBeNull();

    // Down for good: the user cancels; the photos stay queued for later, none failed.
    api.intentBatch = () =>
      Promise.reject(new ApiError(503, { code: 'UNAVAILABLE', message: 'Down', traceId: '' }));
    let waits = 0;
    const waiting = new UploadQueue({
      ports: {
        api,
        engine: new FakeEngine(),
        notifier: { isWindowVisible: () => Promise.resolve(true), notify: () => Promise.resolve() },
      },
      schedule: (notify) => {
        notify();
      },
      wait: () => {
        waits += 1;
        if (waits === 5) waiting.stop();
        return Promise.resolve();
      },
    });
    waiting.enqueue(names(2, 'w'), 'a1', plan());
    await idle(waiting);
    expect(
      waiting
        .getSnapshot()
        .items.toArray()
        .map((i) => i.state),
    ).toEqual(['queued', 'queued']);
    expect(waiting.getSnapshot().summary).toMatchObject({ stopped: true, failed: 0 });
  });

  it('queues a watched folder once per file at its own size, and goes on with what arrives during a run', async () => {
    const engine = new FakeEngine();
    let release: () => void = () => undefined;
    const put = engine.putFile;
    let held = true;
    engine.putFile = (key, url, headers, path) =>
      held
        ? new Promise<void>((resolve) => {
            release = () => {
              held = false;
              resolve();
            };
          }).then(() => put(key, url, headers, path))
        : put(key, url, headers, path);
    const { queue, api, notices } = setUp({ engine });
    const watched = { ruleId: 4, albumId: 'w1', tierPlan: plan('edge_2160') };
    queue.enqueueWatched({ ...watched, files: [candidate('a.jpg')] });
    await new Promise((r) => setTimeout(r, 0));
    // The same file handed again, and a new one, while the first is on its way.
    queue.enqueueWatched({ ...watched, files: [candidate('a.jpg'), candidate('b.jpg')] });
    expect(queue.getSnapshot().items.length).toBe(2);
    release();
    await idle(queue);

    expect(states(queue)).toEqual(['done', 'done']);
    expect(engine.transformed).toEqual(['/photos/a.jpg', '/photos/b.jpg']);
    expect(api.batches.flat().map((i) => [i.albumId, i.resolutionCode])).toEqual([
      ['w1', 'edge_2160'],
      ['w1', 'edge_2160'],
    ]);
    // A watched folder's uploads are told in the tray, not by a notification each.
    expect(notices).toEqual([]);
  });
});

describe('UploadQueue with long lists', () => {
  /** A queue that takes lists of over 40 in slices of 40, each when the test lets it. */
  function sliced() {
    const turns: (() => void)[] = [];
    const nextTask = () =>
      new Promise<void>((resolve) => {
        turns.push(resolve);
      });
    const set = setUp({}, { sliceSize: 40, nextTask });
    const journal = new MemoryJournal();
    set.queue.attachJournal(journal);
    const lengths = new Set<number>();
    set.queue.subscribe(() => lengths.add(set.queue.getSnapshot().items.length));
    /** Lets `count` slices go (all of them when absent), each after the page had its turn. */
    const letGo = async (count = Infinity) => {
      for (let n = 0; n < count; n++) {
        await new Promise((resolve) => setTimeout(resolve, 0));
        const turn = turns.shift();
        if (turn === undefined) return;
        turn();
      }
      await new Promise((resolve) => setTimeout(resolve, 0));
    };
    return { ...set, journal, lengths, letGo };
  }

  it('shows a long list whole once it is in, in order, and a short one handed meanwhile after it', async () => {
    const { queue, journal, lengths, letGo, api } = sliced();
    queue.enqueue(names(130), 'a1', plan());
    queue.enqueue(names(2, 'q'), 'a1', plan());
    await letGo(2);
    expect(queue.getSnapshot()).toMatchObject({ running: false, stats: { total: 0 } });
    expect(queue.getSnapshot().items.length).toBe(0);

    await letGo();
    await queue.whenQueued();
    await idle(queue);
    // Never a part of a list on the screen: first all 130, then the 2 after them.
    expect([...lengths]).toEqual([130, 132]);
    const ids = queue
      .getSnapshot()
      .items.toArray()
      .map((item) => item.id);
    expect(ids).toEqual([
      ...names(130).map((c, i) => `${String(i)}:${c.absPath}`),
      '130:/photos/q0.jpg',
      '131:/photos/q1.jpg',
    ]);
    expect(states(queue).every((s) => s === 'done')).toBe(true);
    expect(queue.getSnapshot().stats).toMatchObject({ total: 132, done: 132, pending: 0 });
    expect(api.confirmed).toHaveLength(132);
    expect(journal.kept.size).toBe(132);
  });

  it('a clear while a long list goes in drops it, journal rows included, and what comes next goes in as usual', async () => {
    const { queue, journal, letGo, engine } = sliced();
    queue.enqueue(names(130), 'a1', plan());
    await letGo(2);
    expect(journal.kept.size).toBe(80);
    queue.clearAll();
    await letGo();
    await queue.whenQueued();
    expect(queue.getSnapshot().items.length).toBe(0);
    expect(queue.getSnapshot().stats.total).toBe(0);
    expect(journal.kept.size).toBe(0);
    expect(engine.hashed).toEqual([]);

    queue.enqueue(names(2, 'n'), 'a1', plan());
    expect(
      queue
        .getSnapshot()
        .items.toArray()
        .map((item) => item.candidate.name),
    ).toEqual(['n0.jpg', 'n1.jpg']);
    await idle(queue);
    expect(states(queue)).toEqual(['done', 'done']);
    expect(journal.kept.size).toBe(2);
  });

  it('"Retry failed" sends again exactly the photos that failed, wherever they sit in the list', async () => {
    const { queue, api } = setUp();
    const failing = new Set(['p5.jpg', 'p130.jpg', 'p299.jpg']);
    let refuse = true;
    api.intentBatch = (items) => {
      api.batches.push(items);
      const answer: Awaited<ReturnType<typeof api.intentBatch>> = { accepted: [], rejected: [] };
      items.forEach((input, index) => {
        if (refuse && failing.has(input.filename)) answer.rejected.push({ index, reason: 'Nope' });
        else answer.accepted.push(api.intent());
      });
      return Promise.resolve(answer);
    };
    queue.enqueue(names(300), 'a1', plan());
    await idle(queue);
    expect(queue.getSnapshot().stats).toMatchObject({ done: 297, failed: 3 });

    refuse = false;
    const before = api.batches.length;
    queue.retryFailed('a1', plan());
    await idle(queue);
    expect(
      api.batches
        .slice(before)
        .flat()
        .map((input) => input.filename),
    ).toEqual(['p5.jpg', 'p130.jpg', 'p299.jpg']);
    expect(queue.getSnapshot().stats).toMatchObject({ done: 300, failed: 0, pending: 0 });
    expect(states(queue).every((s) => s === 'done')).toBe(true);
  });
});

describe('pacedNotifier', () => {
  it('notifies on the next frame after a quiet spell and at most every 100 ms during a burst', async () => {
    vi.useFakeTimers();
    try {
      const schedule = pacedNotifier();
      const at: number[] = [];
      const start = performance.now();
      const note = () => at.push(performance.now() - start);
      schedule(note);
      await vi.advanceTimersByTimeAsync(100);
      expect(at).toHaveLength(1);
      const first = at[0] ?? 0;
      // A change right after a notification waits until 100 ms have passed since it.
      schedule(note);
      await vi.advanceTimersByTimeAsync(first + 99 - (performance.now() - start));
      expect(at).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(1);
      expect(at).toEqual([first, first + 100]);
      // After a quiet spell, the next frame again.
      await vi.advanceTimersByTimeAsync(1000);
      const quietFrom = performance.now() - start;
      schedule(note);
      await vi.advanceTimersByTimeAsync(100);
      expect(at).toHaveLength(3);
      expect((at[2] ?? 0) - quietFrom).toBeLessThanOrEqual(100);
    } finally {
      vi.useRealTimers();
    }
  });
});
