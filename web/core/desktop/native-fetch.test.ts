// The fetch transport over the shell's HTTP plugin, against a fake of the
// plugin's commands: request encoding, streamed bodies with the end flag,
// statuses without a body, aborts at every stage, and the fallback when the
// shell has no HTTP plugin.
import { beforeEach, describe, expect, it, vi } from 'vitest';

type NativeFetchModule = typeof import('./native-fetch');

const encoder = new TextEncoder();

/** A body chunk as the plugin sends it: the bytes, then the end flag. */
function chunk(text: string, last: boolean): string {
  const bytes = [...encoder.encode(text), last ? 1 : 0];
  return btoa(String.fromCharCode(...bytes));
}

interface FakeHttp {
  calls: [string, Record<string, unknown>][];
  /** What "fetch_send" answers (or a rejection text). */
  send: { status: number; headers?: [string, string][] } | string;
  /** What each "fetch_read_body" answers, in turn (strings starting "!" reject). */
  body: string[];
  /** Holds "fetch_send" until released, to abort in between. */
  hold?: Promise<void>;
}

function installFakeHttp(fake: FakeHttp) {
  const ipc: LumenoIpc = {
    invoke: (command, args = {}) => {
      fake.calls.push([command, { ...args }]);
      switch (command) {
        case 'plugin:http|fetch':
          return Promise.resolve(7);
        case 'plugin:http|fetch_send':
          return (fake.hold ?? Promise.resolve()).then(() => {
            // eslint-disable-next-line @typescript-eslint/only-throw-error -- the shell rejects with strings
            if (typeof fake.send === 'string') throw fake.send;
            return {
              status: fake.send.status,
              statusText: 'OK',
              url: 'https://api.example.test/v1/users/me',
              headers: fake.send.headers ?? [],
              rid: 8,
            };
          });
        case 'plugin:http|fetch_read_body': {
          const next = fake.body.shift() ?? chunk('', true);
          // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the shell rejects with strings
          return next.startsWith('!') ? Promise.reject(next.slice(1)) : Promise.resolve(next);
        }
        default:
          return Promise.resolve(null);
      }
    },
    listen: () => Promise.resolve(() => undefined),
  };
  vi.stubGlobal('__LUMENO_IPC__', ipc);
}

function commands(fake: FakeHttp): string[] {
  return fake.calls.map(([command]) => command.replace('plugin:http|', ''));
}

let mod: NativeFetchModule;
beforeEach(async () => {
  // The "plugin missing" memory is module state: each test starts fresh.
  vi.resetModules();
  mod = await import('./native-fetch');
});

describe('nativeFetch', () => {
  it('sends method, URL, headers and a base64 body, and streams the answer', async () => {
    const fake: FakeHttp = {
      calls: [],
      send: { status: 200, headers: [['content-type', 'application/json']] },
      body: [chunk('{"a":', false), chunk('1}', true)],
    };
    installFakeHttp(fake);

    const response = await mod.nativeFetch('https://api.example.test/v1/x', {
      method: 'POST',
      headers: { 'X-Client': 'desktop' },
      body: 'héllo',
    });

    const [, args] = fake.calls[0] ?? [];
    const config = (args as { clientConfig: Record<string, unknown> }).clientConfig;
    expect(config.method).toBe('POST');
    expect(config.url).toBe('https://api.example.test/v1/x');
    expect(config.headers).toContainEqual(['x-client', 'desktop']);
    expect([...mod.base64ToBytes(config.data as string)]).toEqual([...encoder.encode('héllo')]);

    expect(response.status).toBe(200);
    expect(response.url).toBe('https://api.example.test/v1/users/me');
    expect(response.headers.get('content-type')).toBe('application/json');
    await expect(response.json()).resolves.toEqual({ a: 1 });
    expect(commands(fake)).toEqual(['fetch', 'fetch_send', 'fetch_read_body', 'fetch_read_body']);
  });

  it('sends no body for an empty request and reads none for a 204', async () => {
    const fake: FakeHttp = { calls: [], send: { status: 204 }, body: [] };
    installFakeHttp(fake);

    const response = await mod.nativeFetch('https://api.example.test/v1/x');

    expect((fake.calls[0]?.[1] as { clientConfig: { data: unknown } }).clientConfig.data).toBe(
      null,
    );
    expect(response.body).toBeNull();
    expect(commands(fake)).toEqual(['fetch', 'fetch_send']);
  });

  it('rejects at once when already aborted, sending nothing', async () => {
    const fake: FakeHttp = { calls: [], send: { status: 200 }, body: [] };
    installFakeHttp(fake);
    const controller = new AbortController();
    controller.abort();

    await expect(
      mod.nativeFetch('https://api.example.test/v1/x', { signal: controller.signal }),
    ).rejects.toThrow(mod.REQUEST_CANCELLED);
    expect(fake.calls).toEqual([]);
  });

  it('cancels the native request when aborted while waiting for the answer', async () => {
    let release: () => void = () => undefined;
    const fake: FakeHttp = {
      calls: [],
      send: { status: 200 },
      body: [],
      hold: new Promise<void>((resolve) => {
        release = resolve;
      }),
    };
    installFakeHttp(fake);
    const controller = new AbortController();

    const pending = mod.nativeFetch('https://api.example.test/v1/x', { signal: controller.signal });
    await vi.waitFor(() => {
      expect(commands(fake)).toContain('fetch_send');
    });
    controller.abort();
    release();

    await expect(pending).rejects.toThrow(mod.REQUEST_CANCELLED);
    expect(commands(fake)).toContain('fetch_cancel');
  });

  it('errors the body stream and releases it when a read fails', async () => {
    const fake: FakeHttp = {
      calls: [],
      send: { status: 200 },
      body: [chunk('part', false), '!connection reset'],
    };
    installFakeHttp(fake);

    const response = await mod.nativeFetch('https://api.example.test/v1/x');

    await expect(response.text()).rejects.toBe('connection reset');
    expect(commands(fake)).toContain('fetch_cancel_body');
  });

  it('passes a refusal of the send through unchanged', async () => {
    const fake: FakeHttp = { calls: [], send: 'url not allowed on the configured scope', body: [] };
    installFakeHttp(fake);

    await expect(mod.nativeFetch('https://elsewhere.test/')).rejects.toBe(
      'url not allowed on the configured scope',
    );
  });

  it("falls back to the page's own fetch once the shell says the plugin is missing", async () => {
    // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the shell rejects with strings
    const shellInvoke = vi.fn(() => Promise.reject('Command plugin:http|fetch not found'));
    const ipc: LumenoIpc = { invoke: shellInvoke, listen: () => Promise.resolve(() => undefined) };
    vi.stubGlobal('__LUMENO_IPC__', ipc);
    const pageFetch = vi.fn(() => Promise.resolve(new Response('page')));
    vi.stubGlobal('fetch', pageFetch);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);

    await expect((await mod.nativeFetch('http://127.0.0.1:3000/a')).text()).resolves.toBe('page');
    await expect((await mod.nativeFetch('http://127.0.0.1:3000/b')).text()).resolves.toBe('page');
    // The miss is remembered: the plugin is asked once, not on every request.
    expect(shellInvoke).toHaveBeenCalledTimes(1);
    expect(pageFetch).toHaveBeenCalledTimes(2);
  });
});
