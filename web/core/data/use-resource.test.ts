// The loading machinery under the screens' data hooks.
import { act, renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { useResource } from './use-resource';

function answers(...results: (string | Error)[]) {
  const load = vi.fn((key: string) => {
    const next = results.shift() ?? new Error('no more answers');
    return next instanceof Error ? Promise.reject(next) : Promise.resolve(`${key}:${next}`);
  });
  return load;
}

describe('useResource', () => {
  it('loads per key, and a new key starts from loading again', async () => {
    const load = answers('one', 'two');
    const { result, rerender } = renderHook(({ key }) => useResource(key, load), {
      initialProps: { key: 'a' },
    });
    expect(result.current.state).toEqual({ status: 'loading' });
    await waitFor(() => {
      expect(result.current.state).toEqual({ status: 'ready', data: 'a:one' });
    });
    rerender({ key: 'b' });
    expect(result.current.state).toEqual({ status: 'loading' });
    await waitFor(() => {
      expect(result.current.state).toEqual({ status: 'ready', data: 'b:two' });
    });
  });

  it('keeps the shown value through a failed reload, and edits it in place', async () => {
    const load = answers('one', new Error('down'), 'three');
    const { result } = renderHook(() => useResource('k', load));
    await waitFor(() => {
      expect(result.current.state.status).toBe('ready');
    });
    act(() => {
      result.current.reload();
    });
    await waitFor(() => {
      expect(load).toHaveBeenCalledTimes(2);
    });
    expect(result.current.state).toEqual({ status: 'ready', data: 'k:one' });
    act(() => {
      result.current.update((data) => data.toUpperCase());
    });
    expect(result.current.state).toEqual({ status: 'ready', data: 'K:ONE' });
    act(() => {
      result.current.reload();
    });
    await waitFor(() => {
      expect(result.current.state).toEqual({ status: 'ready', data: 'k:three' });
    });
  });

  it('reports a first failure as an error', async () => {
    const failure = new Error('down');
    const { result } = renderHook(() => useResource('k', answers(failure)));
    await waitFor(() => {
      expect(result.current.state).toEqual({ status: 'error', error: failure });
    });
  });
});
