// The update controller and its card against a fake updater port.
import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { UpdateCard } from './UpdateCard';
import {
  INITIAL_UPDATE_STATE,
  UPDATE_CHECK_INTERVAL_MS,
  UpdateController,
  updatePercentage,
} from './update-controller';
import type { AvailableUpdate, DownloadEvent, UpdaterPort } from './updater';

function fakeUpdate(
  events: DownloadEvent[] = [{ event: 'finished' }],
  install = vi.fn(() => Promise.resolve()),
) {
  return {
    version: '0.2.0',
    currentVersion: '0.1.2',
    notes: 'Faster uploads',
    download: vi.fn((onEvent: (event: DownloadEvent) => void) => {
      events.forEach(onEvent);
      return Promise.resolve();
    }),
    install,
  } satisfies AvailableUpdate;
}

function fakePort(check: UpdaterPort['check']) {
  return { check: vi.fn(check), restart: vi.fn(() => Promise.resolve()) } satisfies UpdaterPort;
}

async function readyController(update = fakeUpdate()) {
  const port = fakePort(() => Promise.resolve(update));
  const controller = new UpdateController(port);
  await controller.checkNow();
  return { controller, port, update };
}

afterEach(() => {
  vi.useRealTimers();
});

describe('UpdateController', () => {
  it('goes idle → checking → downloading → ready, counting the downloaded bytes', async () => {
    const update = fakeUpdate([
      { event: 'started', contentLength: 1000 },
      { event: 'progress', chunkLength: 300 },
      { event: 'progress', chunkLength: 200 },
      { event: 'finished' },
    ]);
    const controller = new UpdateController(fakePort(() => Promise.resolve(update)));
    const seen: string[] = [];
    controller.subscribe(() => {
      const { status } = controller.getSnapshot();
      if (seen.at(-1) !== status) seen.push(status);
    });

    await controller.checkNow();

    expect(seen).toEqual(['checking', 'downloading', 'ready']);
    expect(controller.getSnapshot()).toMatchObject({
      version: '0.2.0',
      currentVersion: '0.1.2',
      notes: 'Faster uploads',
      downloadedBytes: 500,
      contentLength: 1000,
    });
  });

  it('returns to the initial idle state when nothing is offered', async () => {
    const controller = new UpdateController(fakePort(() => Promise.resolve(null)));
    await controller.checkNow();
    expect(controller.getSnapshot()).toEqual(INITIAL_UPDATE_STATE);
  });

  it.each([
    ['an automatic check that fails before an update is found', 'auto', false],
    ['a manual check that fails', 'manual', true],
  ] as const)('%s: error visible %s', async (_case, kind, visible) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const controller = new UpdateController(fakePort(() => Promise.reject(new Error('offline'))));
    await controller.runCheck(kind);
    expect(controller.getSnapshot()).toMatchObject({
      status: 'error',
      error: 'offline',
      errorVisible: visible,
    });
  });

  it('shows a failed download even of an automatic check, with a string error as it is', async () => {
    const update = fakeUpdate();
    // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the shell rejects with strings
    update.download.mockImplementation(() => Promise.reject('signature mismatch'));
    const controller = new UpdateController(fakePort(() => Promise.resolve(update)));
    await controller.runCheck('auto');
    expect(controller.getSnapshot()).toMatchObject({
      status: 'error',
      error: 'signature mismatch',
      errorVisible: true,
    });
  });

  it('ignores checks while an update is ready', async () => {
    const { controller, port } = await readyController();
    await controller.checkNow();
    expect(port.check).toHaveBeenCalledTimes(1);
    expect(controller.getSnapshot().status).toBe('ready');
  });

  it('checks at start and then every 24 hours; a second start and stop are safe', async () => {
    vi.useFakeTimers();
    const port = fakePort(() => Promise.resolve(null));
    const controller = new UpdateController(port);
    controller.start();
    controller.start();
    expect(port.check).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_INTERVAL_MS);
    expect(port.check).toHaveBeenCalledTimes(2);
    controller.stop();
    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_INTERVAL_MS);
    expect(port.check).toHaveBeenCalledTimes(2);
  });

  it('refuses to restart before an update is ready', async () => {
    const controller = new UpdateController(fakePort(() => Promise.resolve(null)));
    await expect(controller.installAndRestart()).resolves.toEqual({
      ok: false,
      reason: 'not-ready',
    });
  });

  it('while busy stays ready and blocked; clearing busy unblocks; then installs and restarts', async () => {
    const { controller, port, update } = await readyController();

    controller.setBusy(true);
    await expect(controller.installAndRestart()).resolves.toEqual({ ok: false, reason: 'busy' });
    expect(controller.getSnapshot()).toMatchObject({ status: 'ready', blocked: true });
    expect(update.install).not.toHaveBeenCalled();

    controller.setBusy(false);
    expect(controller.getSnapshot().blocked).toBe(false);

    await expect(controller.installAndRestart()).resolves.toEqual({ ok: true });
    expect(controller.getSnapshot().status).toBe('restarting');
    expect(update.install).toHaveBeenCalledOnce();
    expect(port.restart).toHaveBeenCalledOnce();
  });

  it('a failed install becomes a visible error', async () => {
    const { controller, port } = await readyController(
      fakeUpdate(
        undefined,
        vi.fn(() => Promise.reject(new Error('disk full'))),
      ),
    );
    await expect(controller.installAndRestart()).resolves.toEqual({ ok: false, reason: 'failed' });
    expect(controller.getSnapshot()).toMatchObject({
      status: 'error',
      error: 'disk full',
      errorVisible: true,
    });
    expect(port.restart).not.toHaveBeenCalled();
  });
});

describe('updatePercentage', () => {
  it.each([
    [0, null, null],
    [10, 0, null],
    [333, 1000, 33],
    [1005, 1000, 100],
  ])('%i of %s bytes is %s', (downloadedBytes, contentLength, expected) => {
    expect(updatePercentage({ ...INITIAL_UPDATE_STATE, downloadedBytes, contentLength })).toBe(
      expected,
    );
  });
});

describe('UpdateCard', () => {
  it('shows a 4 % sliver and no percentage while the size is unknown', async () => {
    let finish: () => void = () => undefined;
    const update = fakeUpdate();
    update.download.mockImplementation(
      () =>
        new Promise<void>((resolve) => {
          finish = resolve;
        }),
    );
    const controller = new UpdateController(fakePort(() => Promise.resolve(update)));
    render(<UpdateCard controller={controller} />);

    await act(async () => {
      void controller.checkNow();
      await Promise.resolve();
    });

    expect(screen.getByText('Downloading version 0.2.0 in the background.')).toBeInTheDocument();
    expect(screen.queryByRole('progressbar')).toBeNull();
    await act(async () => {
      finish();
      await Promise.resolve();
    });
  });

  it('"Restart to update" while busy adds the upload note; clearing busy removes it', async () => {
    const { controller } = await readyController();
    render(<UpdateCard controller={controller} />);
    expect(screen.getByText('Version 0.2.0 is downloaded. You are on 0.1.2.')).toBeInTheDocument();

    controller.setBusy(true);
    await userEvent.click(screen.getByRole('button', { name: 'Restart to update' }));
    expect(
      screen.getByText('Finishing your upload first. Restart once it is done.'),
    ).toBeInTheDocument();

    act(() => {
      controller.setBusy(false);
    });
    expect(screen.queryByText(/Finishing your upload/)).toBeNull();
  });

  it('a manual "Try again" that finds nothing hides the card', async () => {
    let offer: () => Promise<AvailableUpdate | null> = () => Promise.reject(new Error('offline'));
    const controller = new UpdateController(fakePort(() => offer()));
    await controller.checkNow();
    render(<UpdateCard controller={controller} />);
    expect(screen.getByText('Update problem')).toBeInTheDocument();

    offer = () => Promise.resolve(null);
    await userEvent.click(screen.getByRole('button', { name: 'Try again' }));

    expect(screen.queryByText('Update problem')).toBeNull();
    expect(controller.getSnapshot().status).toBe('idle');
  });
});
