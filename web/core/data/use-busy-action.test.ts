import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { useBusyAction } from './use-busy-action';

interface Deferred {
  promise: Promise<void>;
  reject: (error: unknown) => void;
}

function deferred(): Deferred {
  let reject: (error: unknown) => void = () => undefined;
  const promise = new Promise<void>((_resolve, fail) => {
    reject = fail;
  });
  return { promise, reject };
}

describe('useBusyAction', () => {
  it('runs one request at a time and shows the failure text or the fallback', async () => {
    const { result } = renderHook(() => useBusyAction<'save' | 'other'>());
    const first = deferred();
    let second = 0;
    let running: Promise<void> = Promise.resolve();
    act(() => {
      running = result.current.run('save', 'Could not save.', () => first.promise);
    });
    expect(result.current.busy).toBe('save');
    await act(() =>
      result.current.run('other', 'x', () => {
        second += 1;
        return Promise.resolve();
      }),
    );
    expect(second).toBe(0);

    await act(async () => {
      first.reject(new Error(''));
      await running;
    });
    expect(result.current).toMatchObject({ busy: null, error: 'Could not save.' });

    await act(() =>
      result.current.run('other', 'x', () => Promise.reject(new Error('Service says no'))),
    );
    expect(result.current).toMatchObject({ busy: null, error: 'Service says no' });
  });

  it('stays busy while the screen is left, on success or on a failure the screen handled', async () => {
    const cases = [
      { request: () => Promise.resolve(), options: { staysBusy: true } },
      {
        request: () => Promise.reject(new Error('EMAIL_NOT_VERIFIED')),
        options: { onFailure: () => 'handled' as const },
      },
    ];
    for (const { request, options } of cases) {
      const { result } = renderHook(() => useBusyAction<'login'>());
      await act(() => result.current.run('login', 'Login failed.', request, options));
      expect(result.current).toMatchObject({ busy: 'login', error: null });
    }
  });
});
