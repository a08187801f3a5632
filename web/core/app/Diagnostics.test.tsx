// The diagnostics element in both hosts, with a fake shell delivering events.
import { act, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { Diagnostics } from './Diagnostics';

type Handler = (payload: unknown) => void;

// A fake shell whose subscription resolves only when the test says so, so
// both orders of "subscribed" and "unmounted" can be exercised.
function installFakeShell() {
  const unlisten = vi.fn();
  const handlers = new Map<string, Handler>();
  let subscribed: () => void = () => undefined;
  const ready = new Promise<void>((resolve) => {
    subscribed = resolve;
  });
  // Undone after each test by the unstubGlobals setting.
  vi.stubGlobal('__LUMENO_IPC__', {
    invoke: vi.fn(() => Promise.resolve(null)),
    listen: vi.fn(async (event: string, handler: Handler) => {
      handlers.set(event, handler);
      await ready;
      return unlisten;
    }),
  } satisfies LumenoIpc);
  return {
    unlisten,
    subscribe: async () => {
      await act(async () => {
        subscribed();
        await ready;
      });
    },
    emit: (event: string, payload: unknown) => {
      act(() => {
        handlers.get(event)?.(payload);
      });
    },
  };
}

describe('Diagnostics', () => {
  it('names the browser host when the shell is absent', () => {
    render(<Diagnostics visible />);
    expect(screen.getByTestId('host')).toHaveTextContent(/^browser$/);
    expect(screen.getByTestId('last-event')).toBeEmptyDOMElement();
  });

  it('shows the latest upload-progress payload and unsubscribes on unmount', async () => {
    const shell = installFakeShell();
    const { unmount } = render(<Diagnostics visible={false} />);
    await shell.subscribe();

    expect(screen.getByTestId('host')).toHaveTextContent(/^desktop$/);
    shell.emit('upload-progress', { key: 'a', sentBytes: 1 });
    shell.emit('upload-progress', { key: 'a', sentBytes: 2, totalBytes: 4 });
    shell.emit('something-else', { key: 'ignored' });
    expect(screen.getByTestId('last-event')).toHaveTextContent(
      '{"key":"a","sentBytes":2,"totalBytes":4}',
    );

    unmount();
    expect(shell.unlisten).toHaveBeenCalledOnce();
  });

  it('drops a subscription that lands after the element has gone', async () => {
    const shell = installFakeShell();
    const { unmount } = render(<Diagnostics visible />);

    unmount();
    expect(shell.unlisten).not.toHaveBeenCalled();
    await shell.subscribe();
    expect(shell.unlisten).toHaveBeenCalledOnce();
  });
});
