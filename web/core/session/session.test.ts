// The session lifecycle in a plain-browser host against a scripted service:
// token capture, the refresh run (single flight, attempts, pauses), restore,
// and the API client wired over them.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const STORE_KEY = 'lumeno.desktop.refresh_token.dev';
const REFRESH_URL = '/dev-api/v1/auth/refresh';

type Answer = Response | 'network-down';
type Service = (url: string, init: RequestInit) => Answer;

function json(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status });
}

const tokens = (accessToken: string, refreshToken?: string) =>
  json(200, { success: true, data: { accessToken, refreshToken } });

function installService(service: Service) {
  const fetchMock = vi.fn((url: string, init: RequestInit = {}) => {
    const answer = service(url, init);
    return answer === 'network-down'
      ? Promise.reject(new TypeError('Failed to fetch'))
      : Promise.resolve(answer);
  });
  vi.stubGlobal('fetch', fetchMock);
  const calls = (path: string) => fetchMock.mock.calls.filter(([url]) => url.endsWith(path));
  return { fetchMock, calls };
}

// Fresh module state (access token, refresh slot) for every test.
async function load() {
  vi.resetModules();
  const [session, refresh, desktopFetch, factory] = await Promise.all([
    import('./access-token'),
    import('./refresh'),
    import('./desktop-fetch'),
    import('./api-factory'),
  ]);
  return { ...session, ...refresh, ...desktopFetch, ...factory };
}

beforeEach(() => {
  localStorage.clear();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('token capture', () => {
  it.each([
    ['a sign-in answer with both tokens', '/dev-api/v1/auth/login', tokens('a1', 'r1'), 'a1', 'r1'],
    ['an answer without refreshToken', '/dev-api/v1/auth/login', tokens('a1'), '', null],
    ['an empty accessToken', '/dev-api/v1/auth/google', tokens('', 'r1'), '', null],
    ['a path that issues no tokens', '/dev-api/v1/users/me', tokens('a1', 'r1'), '', null],
    [
      'a non-2xx answer',
      '/dev-api/v1/auth/login',
      json(400, { data: { accessToken: 'a', refreshToken: 'r' } }),
      '',
      null,
    ],
  ])('%s', async (_case, url, answer, access, stored) => {
    installService(() => answer);
    const s = await load();

    const response = await s.desktopFetch(url, { method: 'POST' });

    // The caller still gets an unread answer.
    expect(response.bodyUsed).toBe(false);
    expect(s.getAccessToken()).toBe(access);
    await vi.waitFor(() => {
      expect(localStorage.getItem(STORE_KEY)).toBe(stored);
    });
  });

  it('marks every request as the desktop client and survives a body that is not JSON', async () => {
    const { fetchMock } = installService(() => new Response('<html>', { status: 200 }));
    const s = await load();

    const response = await s.desktopFetch('/dev-api/v1/auth/login', { headers: { Accept: 'x' } });

    expect(await response.text()).toBe('<html>');
    expect(new Headers(fetchMock.mock.calls[0]?.[1]?.headers).get('X-Client')).toBe('desktop');
  });

  it('a request after a sign-in without refreshToken carries no bearer token', async () => {
    const { fetchMock } = installService((url) =>
      url.endsWith('/auth/login') ? tokens('a1') : json(200, { success: true, data: {} }),
    );
    const s = await load();
    const client = s.createSessionClient();

    await client.post('/auth/login', { email: 'e' });
    await client.get('/users/me');

    expect(new Headers(fetchMock.mock.calls[1]?.[1]?.headers).has('Authorization')).toBe(false);
  });
});

describe('refreshSession', () => {
  it('is false without a stored token and sends nothing', async () => {
    const { fetchMock } = installService(() => tokens('a', 'r'));
    const s = await load();
    await expect(s.refreshSession()).resolves.toBe(false);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('posts the stored token without Authorization, and rotates both tokens', async () => {
    localStorage.setItem(STORE_KEY, 'r0');
    const { calls } = installService(() => tokens('a1', 'r1'));
    const s = await load();

    await expect(s.refreshSession()).resolves.toBe(true);

    const [, init] = calls(REFRESH_URL)[0] ?? [];
    const headers = new Headers(init?.headers);
    expect(init?.body).toBe('{"refreshToken":"r0"}');
    expect(headers.has('Authorization')).toBe(false);
    expect(headers.get('Content-Type')).toBe('application/json');
    expect(s.getAccessToken()).toBe('a1');
    await vi.waitFor(() => {
      expect(localStorage.getItem(STORE_KEY)).toBe('r1');
    });
  });

  it.each([401, 403])(
    'on %i clears the access token and deletes the stored one, without retry',
    async (status) => {
      localStorage.setItem(STORE_KEY, 'r0');
      const { calls } = installService(() => json(status, {}));
      const s = await load();
      s.setAccessToken('stale');

      await expect(s.refreshSession()).resolves.toBe(false);

      expect(calls(REFRESH_URL)).toHaveLength(1);
      expect(s.getAccessToken()).toBe('');
      expect(localStorage.getItem(STORE_KEY)).toBeNull();
    },
  );

  it.each([
    ['a transport failure', 'network-down' as const, 400],
    ['a 503', json(503, {}), 800],
    ['a 429', json(429, {}), 800],
  ])(
    'after %s waits %i ms, tries once more, then gives up keeping the token',
    async (_case, failure, pause) => {
      vi.useFakeTimers();
      localStorage.setItem(STORE_KEY, 'r0');
      const { calls } = installService(() => failure);
      const s = await load();

      const result = s.refreshSession();
      await vi.advanceTimersByTimeAsync(pause - 1);
      expect(calls(REFRESH_URL)).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(1);
      expect(calls(REFRESH_URL)).toHaveLength(2);

      await expect(result).resolves.toBe(false);
      expect(localStorage.getItem(STORE_KEY)).toBe('r0');
    },
  );

  it('succeeds on the second attempt after one failure', async () => {
    vi.useFakeTimers();
    localStorage.setItem(STORE_KEY, 'r0');
    let attempt = 0;
    installService(() => (attempt++ === 0 ? json(500, {}) : tokens('a2', 'r2')));
    const s = await load();

    const result = s.refreshSession();
    await vi.advanceTimersByTimeAsync(800);
    await expect(result).resolves.toBe(true);
    expect(s.getAccessToken()).toBe('a2');
  });
});

describe('the API client over the session', () => {
  it('two concurrent 401s cause one refresh, and each request is repeated once', async () => {
    localStorage.setItem(STORE_KEY, 'r0');
    const { calls } = installService((url, init) => {
      if (url === REFRESH_URL) return tokens('fresh', 'r1');
      const auth = new Headers(init.headers).get('Authorization');
      return auth === 'Bearer fresh'
        ? json(200, { success: true, data: url })
        : json(401, { success: false });
    });
    const s = await load();
    const client = s.createSessionClient();

    await expect(Promise.all([client.get('/albums'), client.get('/events')])).resolves.toEqual([
      '/dev-api/v1/albums',
      '/dev-api/v1/events',
    ]);
    expect(calls(REFRESH_URL)).toHaveLength(1);
    expect(calls('/albums')).toHaveLength(2);
    expect(calls('/events')).toHaveLength(2);
  });

  it('a refused refresh ends the session: the request fails with 401 and the store is emptied', async () => {
    localStorage.setItem(STORE_KEY, 'r0');
    installService((url) => (url === REFRESH_URL ? json(403, {}) : json(401, { success: false })));
    const s = await load();

    await expect(s.createSessionClient().get('/users/me')).rejects.toMatchObject({
      status: 401,
      code: 'UNAUTHORIZED',
    });
    expect(localStorage.getItem(STORE_KEY)).toBeNull();
  });
});

describe('restoreSession', () => {
  it.each([
    ['an access token in memory', 'a0', null, true, 0],
    ['nothing stored', '', null, false, 0],
    ['a stored token the service accepts', '', 'r0', true, 1],
  ])('with %s', async (_case, access, stored, expected, refreshes) => {
    if (stored !== null) localStorage.setItem(STORE_KEY, stored);
    const { calls } = installService(() => tokens('a1', 'r1'));
    const s = await load();
    s.setAccessToken(access);

    await expect(s.restoreSession()).resolves.toBe(expected);
    expect(calls(REFRESH_URL)).toHaveLength(refreshes);
  });
});
