// Start at sign-in against a fake desktop shell: the app settings switch over the autostart entry,
// and the one-time offer after a folder is first kept in sync.
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { WINDOW_EVENTS } from '../desktop/storage-keys';
import { AutostartCard } from './AutostartCard';
import { AutostartOffer } from './AutostartOffer';

function installShell(enabled: { on: boolean }, failEnable = false) {
  const calls: string[] = [];
  vi.stubGlobal('__LUMENO_IPC__', {
    invoke: vi.fn((command: string) => {
      calls.push(command);
      switch (command) {
        case 'plugin:autostart|is_enabled':
          return Promise.resolve(enabled.on);
        case 'plugin:autostart|enable':
          // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the shell fails with strings
          if (failEnable) return Promise.reject('cannot write /home/ada/.config/autostart');
          enabled.on = true;
          return Promise.resolve(null);
        case 'plugin:autostart|disable':
          enabled.on = false;
          return Promise.resolve(null);
        default:
          // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the shell fails with strings
          return Promise.reject(`Command ${command} not found`);
      }
    }),
    listen: vi.fn(() => Promise.resolve(() => undefined)),
  } satisfies LumenoIpc);
  return calls;
}

beforeEach(() => {
  localStorage.clear();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('AutostartCard', () => {
  it('shows the entry as it is and turns it on and off', async () => {
    const enabled = { on: false };
    installShell(enabled);
    render(<AutostartCard />);
    const toggle = await screen.findByRole('switch', { name: /Start Lumeno when you sign in/ });
    expect(toggle).not.toBeChecked();
    await userEvent.click(toggle);
    await waitFor(() => {
      expect(toggle).toBeChecked();
    });
    expect(enabled.on).toBe(true);
    await waitFor(() => {
      expect(toggle).toBeEnabled();
    });
    await userEvent.click(toggle);
    await waitFor(() => {
      expect(enabled.on).toBe(false);
    });
  });

  it('says why the switch cannot change', async () => {
    installShell({ on: false }, true);
    render(<AutostartCard />);
    await userEvent.click(await screen.findByRole('switch'));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Could not read or change this setting: cannot write /home/ada/.config/autostart',
    );
  });
});

describe('AutostartOffer', () => {
  const folderAdded = () => {
    window.dispatchEvent(new CustomEvent(WINDOW_EVENTS.watchRuleAdded));
  };

  it('asks once, after the first folder, and turns the start on when accepted', async () => {
    const enabled = { on: false };
    installShell(enabled);
    render(<AutostartOffer />);
    folderAdded();
    const title = 'Start Lumeno when you sign in so your folders stay in sync?';
    expect(await screen.findByText(title)).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Start at sign-in' }));
    await waitFor(() => {
      expect(enabled.on).toBe(true);
    });
    expect(screen.queryByText(title)).not.toBeInTheDocument();
    folderAdded();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(screen.queryByText(title)).not.toBeInTheDocument();
  });

  it('does not ask when the program already starts at sign-in', async () => {
    const calls = installShell({ on: true });
    render(<AutostartOffer />);
    folderAdded();
    await waitFor(() => {
      expect(calls).toContain('plugin:autostart|is_enabled');
    });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });
});
