// Where the UI finds the service: the desktop shell's word wins over the web build's.
import { describe, expect, it, vi } from 'vitest';

const ipc = { invoke: () => Promise.resolve(null), listen: () => Promise.resolve(vi.fn()) };

async function freshConfig() {
  vi.resetModules();
  return import('./config');
}

describe('the service address', () => {
  it('in a plain browser is the local service on the same origin', async () => {
    const config = await freshConfig();
    expect(config.apiBaseUrl()).toBe('/dev-api/v1');
    // The site that served the page, not a loopback address a guest elsewhere cannot open.
    expect(config.WEB_ORIGIN).toBe(window.location.origin);
    expect(config.MAKER_SITE).toBe(window.location.origin);
  });

  it('in the desktop host is what the shell says, else the build setting', async () => {
    vi.stubGlobal('__LUMENO_IPC__', ipc);
    expect((await freshConfig()).apiBaseUrl()).toBe('http://127.0.0.1:3000/v1');

    vi.stubGlobal('__LUMENO_SERVICE__', {
      apiBaseUrl: 'http://127.0.0.1:41234/v1',
      webOrigin: 'http://127.0.0.1:41234',
    });
    const config = await freshConfig();
    expect(config.apiBaseUrl()).toBe('http://127.0.0.1:41234/v1');
    expect(config.WEB_ORIGIN).toBe('http://127.0.0.1:41234');
    expect(config.webUrl('/legal/terms')).toBe('http://127.0.0.1:41234/legal/terms');
  });
});
