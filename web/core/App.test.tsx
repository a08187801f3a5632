// The status screen in both hosts, with a fake shell delivering events.
import { act, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { App } from './App';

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

describe('App', () => {
  it('renders as a browser preview when the shell is absent', () => {
    render(<App />);

    expect(screen.getByRole('heading', { level: 1, name: 'Lumeno' })).toBeInTheDocument();
    expect(screen.getByText('Browser preview')).toBeInTheDocument();
    expect(screen.getByTestId('host')).toHaveTextContent(/^browser$/);
    expect(screen.getByTestId('last-event')).toBeEmptyDOMElement();
  });

  it('shows the latest upload-progress payload and unsubscribes on unmount', async () => {
    const shell = installFakeShell();
    const { unmount } = render(<App />);
    await shell.subscribe();

    expect(screen.getByText('Desktop host')).toBeInTheDocument();
    expect(screen.getByTestId('host')).toHaveTextContent(/^desktop$/);

    shell.emit('upload-progress', { key: 'a', sent: 1 });
    shell.emit('upload-progress', { key: 'a', sent: 2, total: 4 });
    shell.emit('something-else', { key: 'ignored' });
    expect(screen.getByTestId('last-event')).toHaveTextContent('{"key":"a","sent":2,"total":4}');

    unmount();
    expect(shell.unlisten).toHaveBeenCalledOnce();
  });

  it('drops a subscription that lands after the screen has gone', async () => {
    const shell = installFakeShell();
    const { unmount } = render(<App />);

    unmount();
    expect(shell.unlisten).not.toHaveBeenCalled();
    await shell.subscribe();
    expect(shell.unlisten).toHaveBeenCalledOnce();
  });
});
