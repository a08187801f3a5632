// "Prefer RAW" as kept on the device, and the scan and the inspection asking for it.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { inspectFiles, scanFolder } from './commands';
import { readPreferRaw, storePreferRaw } from './prefer-raw';
import { STORAGE_KEYS } from './storage-keys';

function installFakeIpc() {
  const ipc = {
    invoke: vi.fn<LumenoIpc['invoke']>(() =>
      Promise.resolve({ files: [], skipped: [], ignored: 0 }),
    ),
    listen: vi.fn<LumenoIpc['listen']>(() => Promise.resolve(() => undefined)),
  } satisfies LumenoIpc;
  vi.stubGlobal('__LUMENO_IPC__', ipc);
  return ipc;
}

afterEach(() => {
  window.localStorage.clear();
});

describe('Prefer RAW', () => {
  it('is off until chosen, and only "true" counts as on', () => {
    expect(readPreferRaw()).toBe(false);
    storePreferRaw(true);
    expect(window.localStorage.getItem(STORAGE_KEYS.preferRaw)).toBe('true');
    expect(readPreferRaw()).toBe(true);
    storePreferRaw(false);
    expect(window.localStorage.getItem(STORAGE_KEYS.preferRaw)).toBeNull();
    window.localStorage.setItem(STORAGE_KEYS.preferRaw, 'yes');
    expect(readPreferRaw()).toBe(false);
  });

  it('goes with every scan and inspection as it stands at the time', async () => {
    const ipc = installFakeIpc();
    await scanFolder('/photos');
    storePreferRaw(true);
    await scanFolder('/photos');
    await inspectFiles(['/photos/IMG_1.CR2']);
    expect(ipc.invoke.mock.calls).toEqual([
      ['upload_scan_folder', { root: '/photos', preferRaw: false }],
      ['upload_scan_folder', { root: '/photos', preferRaw: true }],
      ['upload_inspect_files', { paths: ['/photos/IMG_1.CR2'], preferRaw: true }],
    ]);
  });
});
