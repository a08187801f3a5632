import { describe, expect, it } from 'vitest';
import { ApiError } from '../core';
import { tierPlanFor, type TierCode } from './tiers';
import { UploadQueue, type UploadQueuePorts } from './upload-queue';
import { candidate, FakeEngine, FakeService, hashOf } from './upload-test-kit';

function setUp(ports: UploadQueuePorts = {}) {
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
  it('uploads in waves of 50, one batch intent each, and removes every copy once at the end', async () => {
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
    expect(api.confirmed).toHaveLength(120);
    expect(engine.cleaned).toHaveLength(1);
    expect(engine.cleaned[0]).toHaveLength(120);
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
          Promise.reject('upload failed: connection refused')
        : Promise.resolve();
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
    expect(engine.cleaned).toHaveLength(1);
    expect(engine.cleaned[0]).toHaveLength(50);
    expect(snapshot.summary).toMatchObject({ stopped: true, uploaded: 50 });
    expect(snapshot.notice).toBe('Cancelling. The photo already in flight will finish.');

    // "Upload the rest" goes on with the same queue.
    queue.start('a1', plan('edge_2160'));
    await settled(queue);
    expect(states(queue).every((s) => s === 'done')).toBe(true);
  });

  it('drops updates of a run started before the list was cleared', async () => {
    const engine = new FakeEngine();
    let release: () => void = () => undefined;
    engine.putFile = () =>
      new Promise<void>((resolve) => {
        release = resolve;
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
      new Promise<void>((resolve) => {
        release = resolve;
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
