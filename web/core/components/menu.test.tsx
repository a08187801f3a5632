// The menu button: opening focuses an item, the arrow keys, Home and End move,
// Escape closes and hands the focus back, Tab and a press outside close.
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { Menu, MenuItem } from './menu';

function renderMenu(onSelect = vi.fn<(what: string) => void>()) {
  render(
    <>
      <Menu label="New album or upload" trigger="New" triggerClassName="button">
        <MenuItem
          onSelect={(close) => {
            close();
            onSelect('album');
          }}
        >
          New album
        </MenuItem>
        <MenuItem
          onSelect={() => {
            onSelect('upload');
          }}
        >
          Upload photos
        </MenuItem>
        <MenuItem
          onSelect={() => {
            onSelect('folder');
          }}
        >
          New folder
        </MenuItem>
      </Menu>
      <button type="button">Elsewhere</button>
    </>,
  );
  return screen.getByRole('button', { name: 'New album or upload' });
}

const item = (name: string) => screen.getByRole('menuitem', { name });

describe('menu', () => {
  it('moves through the items with the arrow keys, Home and End, and closes on Escape', async () => {
    const user = userEvent.setup();
    const trigger = renderMenu();
    expect(trigger).toHaveAttribute('aria-haspopup', 'menu');
    await user.click(trigger);
    expect(trigger).toHaveAttribute('aria-expanded', 'true');
    expect(screen.getByRole('menu', { name: 'New album or upload' })).toBeInTheDocument();
    expect(item('New album')).toHaveFocus();

    await user.keyboard('{ArrowDown}');
    expect(item('Upload photos')).toHaveFocus();
    await user.keyboard('{End}');
    expect(item('New folder')).toHaveFocus();
    await user.keyboard('{ArrowDown}');
    expect(item('New album')).toHaveFocus();
    await user.keyboard('{ArrowUp}');
    expect(item('New folder')).toHaveFocus();
    await user.keyboard('{Home}');
    expect(item('New album')).toHaveFocus();

    await user.keyboard('{Escape}');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(trigger).toHaveFocus();
    expect(trigger).toHaveAttribute('aria-expanded', 'false');
  });

  it('opens on the last item with ArrowUp, and closes on Tab and on a press outside', async () => {
    const user = userEvent.setup();
    const trigger = renderMenu();
    trigger.focus();
    await user.keyboard('{ArrowUp}');
    expect(item('New folder')).toHaveFocus();
    await user.tab();
    expect(screen.queryByRole('menu')).toBeNull();

    await user.click(trigger);
    await user.click(screen.getByRole('button', { name: 'Elsewhere' }));
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('runs the chosen item, which closes the menu back to the trigger', async () => {
    const user = userEvent.setup();
    const onSelect = vi.fn<(what: string) => void>();
    const trigger = renderMenu(onSelect);
    await user.click(trigger);
    await user.keyboard('{Enter}');
    expect(onSelect).toHaveBeenCalledWith('album');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(trigger).toHaveFocus();
  });
});
