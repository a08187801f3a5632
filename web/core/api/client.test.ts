// The request core against a scripted transport: headers, envelope, errors and
// the single retry after a refresh.
import { describe, expect, it, vi } from 'vitest';
import { ApiClient, type Transport } from './client';
import { ApiError, isAuthError, ServiceUnreachableError } from './errors';
import { createServiceApi } from './service-api';

const BASE = 'https://api.test/v1';

function json(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status });
}

const ok = (data: unknown) => json(200, { success: true, data });
const refused = (status: number, error?: unknown) =>
  json(status, error === undefined ? { success: false } : { success: false, error });

function setup(answers: (call: number, init: RequestInit) => Response | Promise<Response>) {
  let token = 'old';
  let calls = 0;
  const transport = vi.fn<Transport>((_url, init) => Promise.resolve(answers(calls++, init)));
  const refresh = vi.fn(async () => {
    await Promise.resolve();
    token = 'new';
    return true;
  });
  const client = new ApiClient({
    baseUrl: BASE,
    transport,
    getToken: () => token,
    onUnauthorized: refresh,
  });
  const sent = (i: number) => {
    const [url, init] = transport.mock.calls[i] ?? [];
    return { url, init, headers: new Headers(init?.headers) };
  };
  return { client, transport, refresh, sent };
}

describe('ApiClient', () => {
  it('sends the standard headers, lets per-call headers win, and returns data', async () => {
    const { client, sent } = setup(() => ok({ id: 7 }));

    await expect(
      client.patch(
        '/albums/a1',
        { name: 'x' },
        { headers: { 'x-album-pin': '1234', Accept: 'text/plain' } },
      ),
    ).resolves.toEqual({ id: 7 });

    const { url, init, headers } = sent(0);
    expect(url).toBe(`${BASE}/albums/a1`);
    expect(init?.method).toBe('PATCH');
    expect(init?.body).toBe('{"name":"x"}');
    expect(init?.credentials).toBe('include');
    expect(headers.get('Content-Type')).toBe('application/json');
    expect(headers.get('Authorization')).toBe('Bearer old');
    expect(headers.get('x-album-pin')).toBe('1234');
    expect(headers.get('Accept')).toBe('text/plain');
  });

  it('sends a POST without body with a null body and no Content-Type', async () => {
    const { client, sent } = setup(() => ok(null));
    await client.post('/albums/a1/leave');
    expect(sent(0).init?.body).toBeNull();
    expect(sent(0).headers.has('Content-Type')).toBe(false);
  });

  it('leaves out Authorization when the token source has none', async () => {
    const transport = vi.fn<Transport>(() => Promise.resolve(ok(1)));
    const client = new ApiClient({ baseUrl: BASE, transport, getToken: () => '' });
    await client.get('/users/me');
    expect(new Headers(transport.mock.calls[0]?.[1].headers).has('Authorization')).toBe(false);
  });

  it.each([
    [
      'the body error',
      { code: 'TOKEN_REVOKED', message: 'Revoked.', traceId: 't1' },
      'TOKEN_REVOKED',
      'Revoked.',
    ],
    [
      'UNAUTHORIZED when the body has none',
      undefined,
      'UNAUTHORIZED',
      'Your session has ended. Please sign in again.',
    ],
  ])(
    'does not refresh a repeated 401 again; it fails with %s',
    async (_case, error, code, message) => {
      const { client, refresh, transport } = setup(() => refused(401, error));

      const failure = await client.get('/users/me').catch((e: unknown) => e);

      expect(refresh).toHaveBeenCalledTimes(1);
      expect(transport).toHaveBeenCalledTimes(2);
      expect(failure).toBeInstanceOf(ApiError);
      expect(failure).toMatchObject({ name: 'ApiError', status: 401, code, message });
    },
  );

  it('fails a 401 at once when the refresh reports failure', async () => {
    const transport = vi.fn<Transport>(() => Promise.resolve(refused(401)));
    const onUnauthorized = vi.fn(() => Promise.resolve(false));
    const client = new ApiClient({ baseUrl: BASE, transport, getToken: () => 't', onUnauthorized });

    await expect(client.get('/x')).rejects.toMatchObject({ status: 401, code: 'UNAUTHORIZED' });
    expect(transport).toHaveBeenCalledTimes(1);
  });

  it('never refreshes on 403, which is still an auth error', async () => {
    const { client, refresh } = setup(() =>
      refused(403, { code: 'FORBIDDEN', message: 'No.', traceId: 'tr' }),
    );
    const failure = await client.get('/albums/a1').catch((e: unknown) => e);
    expect(refresh).not.toHaveBeenCalled();
    expect(failure).toMatchObject({ status: 403, code: 'FORBIDDEN', traceId: 'tr' });
    expect(isAuthError(failure)).toBe(true);
  });

  it.each([
    ['a 2xx answer with success false', json(200, { success: false }), 200, 'INTERNAL_ERROR'],
    [
      'a 500 with the service error',
      refused(500, { code: 'BOOM', message: 'm', traceId: 't' }),
      500,
      'BOOM',
    ],
  ])('turns %s into an ApiError', async (_case, answer, status, code) => {
    const { client } = setup(() => answer);
    const failure = await client.get('/x').catch((e: unknown) => e);
    expect(failure).toMatchObject({ status, code });
    expect(isAuthError(failure)).toBe(false);
  });

  it('trusts the envelope over the status, passes parse failures through and names a missing answer', async () => {
    await expect(setup(() => json(404, { success: true, data: 1 })).client.get('/x')).resolves.toBe(
      1,
    );

    const notJson = setup(() => new Response('<html>', { status: 502 }));
    const failure = await notJson.client.get('/x').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(SyntaxError);

    const down = new ApiClient({
      baseUrl: BASE,
      // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the native transport rejects with strings
      transport: () => Promise.reject('error sending request'),
      getToken: () => null,
    });
    const unreachable = await down.get('/x').catch((e: unknown) => e);
    expect(unreachable).toBeInstanceOf(ServiceUnreachableError);
    expect(unreachable).toMatchObject({
      message: 'The Lumeno service cannot be reached. Check your connection and try again.',
      cause: 'error sending request',
    });
    expect(isAuthError(unreachable)).toBe(false);
  });

  it('getWithMeta returns meta only when the envelope has one', async () => {
    const { client } = setup((call) =>
      call === 0 ? json(200, { success: true, data: [1], meta: { nextCursor: 'c2' } }) : ok([2]),
    );
    await expect(client.getWithMeta('/e/s/albums/a/files')).resolves.toEqual({
      data: [1],
      meta: { nextCursor: 'c2' },
    });
    await expect(client.getWithMeta('/e/s/albums/a/files')).resolves.toEqual({ data: [2] });
  });
});

describe('ServiceApi query strings and paths', () => {
  async function urlOf(call: (api: ReturnType<typeof createServiceApi>) => Promise<unknown>) {
    const transport = vi.fn<Transport>(() => Promise.resolve(ok({ files: [] })));
    const api = createServiceApi(new ApiClient({ baseUrl: '', transport, getToken: () => null }));
    await call(api);
    const [url, init] = transport.mock.calls[0] ?? [];
    return { url, headers: new Headers(init?.headers), body: init?.body };
  }

  it.each([
    [
      'limit 0 is sent, favorite false is not',
      (a: ReturnType<typeof createServiceApi>) => a.albums.list({ limit: 0, favorite: false }),
      '/albums?limit=0',
    ],
    [
      'favorite true and an empty q',
      (a: ReturnType<typeof createServiceApi>) => a.albums.list({ favorite: true, q: '' }),
      '/albums?favorite=true',
    ],
    [
      'nothing set: no question mark',
      (a: ReturnType<typeof createServiceApi>) => a.albums.list({}),
      '/albums',
    ],
    [
      'folderId null is the top level',
      (a: ReturnType<typeof createServiceApi>) => a.files.listPage({ folderId: null }),
      '/files?folderId=',
    ],
    [
      'folderId absent sends no key',
      (a: ReturnType<typeof createServiceApi>) => a.files.listPage({ albumId: 'a1' }),
      '/files?albumId=a1',
    ],
    [
      'type "all" is left out',
      (a: ReturnType<typeof createServiceApi>) => a.files.listPage({ type: 'all', sort: 'new' }),
      '/files?sort=new',
    ],
    [
      'parentId null on folders',
      (a: ReturnType<typeof createServiceApi>) =>
        a.folders.list({ parentId: null, includeCounts: true }),
      '/folders?parentId=&includeCounts=true',
    ],
    [
      'search with an empty type',
      (a: ReturnType<typeof createServiceApi>) => a.search.search('beach day', ''),
      '/search?q=beach%20day',
    ],
    [
      'search with a type',
      (a: ReturnType<typeof createServiceApi>) => a.search.search('x', 'albums'),
      '/search?q=x&type=albums',
    ],
    [
      'lookup encodes the address',
      (a: ReturnType<typeof createServiceApi>) => a.users.lookupUser('a+b@x.io'),
      '/users/lookup?email=a%2Bb%40x.io',
    ],
  ])('%s', async (_case, call, expected) => {
    expect((await urlOf(call)).url).toBe(expected);
  });

  it('sends an album PIN as a header, never in the query', async () => {
    const sent = await urlOf((a) => a.files.list({ albumId: 'a1', albumPin: '0000' }));
    expect(sent.url).toBe('/files?albumId=a1');
    expect(sent.headers.get('x-album-pin')).toBe('0000');
  });

  it('logout sends the refresh token when given, else an empty object', async () => {
    expect((await urlOf((a) => a.auth.logout())).body).toBe('{}');
    expect((await urlOf((a) => a.auth.logout('r1'))).body).toBe('{"refreshToken":"r1"}');
  });
});
