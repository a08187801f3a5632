// Signing out never fails, and leaves this window without a session either way.
import { describe, expect, it, vi } from 'vitest';
import { hasAccessToken, setAccessToken } from './access-token';
import { signOut } from './sign-out';

const logout = vi.hoisted(() => vi.fn<() => Promise<unknown>>());
vi.mock('../api/get-service-api', () => ({ getServiceApi: () => ({ auth: { logout } }) }));

describe('signOut', () => {
  it.each([
    ['answers', () => Promise.resolve({})],
    ['fails', () => Promise.reject(new Error('down'))],
  ])('resolves and drops the access token when the service %s', async (_, answer) => {
    logout.mockImplementationOnce(answer);
    setAccessToken('live');
    await expect(signOut()).resolves.toBeUndefined();
    expect(logout).toHaveBeenCalled();
    expect(hasAccessToken()).toBe(false);
  });
});
