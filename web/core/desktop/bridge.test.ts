// The desktop bridge in both hosts, against a fake of the shell's IPC object.
import { describe, expect, it, vi } from 'vitest';
import { invoke, isDesktopHost, listen } from './bridge';

function installFakeIpc(invokeImpl: LumenoIpc['invoke'] = () => Promise.resolve(null)) {
  const shellUnlisten = vi.fn();
  const ipc = {
    invoke: vi.fn(invokeImpl),
    listen: vi.fn<LumenoIpc['listen']>(() => Promise.resolve(shellUnlisten)),
  } satisfies LumenoIpc;
  // Undone after each test by the unstubGlobals setting.
  vi.stubGlobal('__LUMENO_IPC__', ipc);
  return { ipc, shellUnlisten };
}

describe('isDesktopHost', () => {
  it('is false where there is no window at all', () => {
    vi.stubGlobal('window', undefined);
    expect(isDesktopHost()).toBe(false);
  });

  it('follows the presence of the injected IPC object', () => {
    expect(isDesktopHost()).toBe(false);
    installFakeIpc();
    expect(isDesktopHost()).toBe(true);
    vi.unstubAllGlobals();
    expect(isDesktopHost()).toBe(false);
  });
});

describe('in a plain browser', () => {
  it('invoke rejects with the plain string, not an Error', async () => {
    await expect(invoke('keychain_get_refresh_token')).rejects.toBe(
      'not running in the desktop host',
    );
  });

  it('listen resolves to an unsubscribe that does nothing', async () => {
    const unlisten = await listen('upload-progress', vi.fn());
    expect(() => {
      unlisten();
    }).not.toThrow();
  });
});

describe('in the desktop host', () => {
  it('invoke sends the command and arguments unchanged and resolves with the result', async () => {
    const { ipc } = installFakeIpc(() => Promise.resolve('ab12'));
    const args = { path: '/photos/a.jpg' };

    await expect(invoke<string>('upload_hash_file', args)).resolves.toBe('ab12');
    expect(ipc.invoke).toHaveBeenCalledExactlyOnceWith('upload_hash_file', args);
  });

  it.each([
    // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the shell rejects with strings
    ['rejects with a string', () => Promise.reject('file not found: /x'), 'file not found: /x'],
    ['rejects with an Error', () => Promise.reject(new Error('bridge closed')), 'bridge closed'],
    [
      'throws before returning a promise',
      () => {
        throw new TypeError('bad args');
      },
      'bad args',
    ],
  ])('invoke rejects with a plain string when the shell %s', async (_case, failing, expected) => {
    installFakeIpc(failing);
    await expect(invoke('upload_hash_file', { path: '/x' })).rejects.toBe(expected);
  });

  it('listen subscribes through the shell and hands back its unsubscribe', async () => {
    const { ipc, shellUnlisten } = installFakeIpc();
    const handler = vi.fn();

    const unlisten = await listen('upload-progress', handler);
    const deliver = ipc.listen.mock.calls[0]?.[1];
    deliver?.({ key: 'k1', sent: 10 });
    unlisten();

    expect(ipc.listen).toHaveBeenCalledWith('upload-progress', expect.any(Function));
    expect(handler).toHaveBeenCalledWith({ key: 'k1', sent: 10 });
    expect(shellUnlisten).toHaveBeenCalledOnce();
  });
});
