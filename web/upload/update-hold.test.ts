import { describe, expect, it, vi } from 'vitest';
import { UpdateController } from '../core/desktop/update-controller';
import { tierPlanFor } from './tiers';
import { holdRestartWhileUploading } from './update-hold';
import { UploadQueue } from './upload-queue';
import { candidate, FakeEngine, FakeService } from './upload-test-kit';

describe('holdRestartWhileUploading', () => {
  it('"Restart to update" during an upload waits with its note and restarts nothing; after the run it may', async () => {
    const engine = new FakeEngine();
    let finish: () => void = () => undefined;
    engine.putFile = () =>
      new Promise((resolve) => {
        finish = () => {
          resolve({ sha256: 'ab'.repeat(32) });
        };
      });
    const queue = new UploadQueue({
      ports: {
        engine,
        api: new FakeService(),
        notifier: { isWindowVisible: () => Promise.resolve(true), notify: () => Promise.resolve() },
      },
      schedule: (notify) => {
        notify();
      },
      wait: () => Promise.resolve(),
    });
    const install = vi.fn(() => Promise.resolve());
    const port = {
      check: () =>
        Promise.resolve({
          version: '0.2.0',
          currentVersion: '0.1.0',
          notes: null,
          download: () => Promise.resolve(),
          install,
        }),
      restart: vi.fn(() => Promise.resolve()),
    };
    const controller = new UpdateController(port);
    await controller.checkNow();
    const stop = holdRestartWhileUploading(queue, controller);

    queue.enqueue([candidate('a.jpg')], 'a1', tierPlanFor('original', null));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(queue.getSnapshot().running).toBe(true);
    expect(await controller.installAndRestart()).toEqual({ ok: false, reason: 'busy' });
    expect(controller.getSnapshot().blocked).toBe(true);
    expect(install).not.toHaveBeenCalled();

    finish();
    await vi.waitFor(() => {
      expect(queue.getSnapshot().running).toBe(false);
    });
    expect(controller.getSnapshot().blocked).toBe(false);
    expect(await controller.installAndRestart()).toEqual({ ok: true });
    expect(port.restart).toHaveBeenCalledTimes(1);
    stop();
  });
});
