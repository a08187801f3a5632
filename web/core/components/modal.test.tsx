// The modal frame under the dialogs: focus moves in, Tab and Shift+Tab stay
// inside, Escape closes, and the focus goes back to the opener.
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { ConfirmDialog, PromptDialog } from './dialogs';

function Opener({ onConfirm = () => undefined }: { onConfirm?: () => void }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button">Before</button>
      <button
        type="button"
        onClick={() => {
          setOpen(true);
        }}
      >
        Sign out
      </button>
      <ConfirmDialog
        isOpen={open}
        title="Sign out of this session?"
        message="You will need to sign in again."
        confirmLabel="Sign out now"
        onConfirm={onConfirm}
        onCancel={() => {
          setOpen(false);
        }}
      />
    </>
  );
}

describe('dialog', () => {
  it('takes the focus, keeps Tab inside, closes on Escape and returns the focus', async () => {
    const user = userEvent.setup();
    render(<Opener />);
    const opener = screen.getByRole('button', { name: 'Sign out' });
    await user.click(opener);

    const dialog = screen.getByRole('dialog', { name: 'Sign out of this session?' });
    expect(dialog).toHaveAttribute('aria-modal', 'true');
    const cancel = screen.getByRole('button', { name: 'Cancel' });
    const confirm = screen.getByRole('button', { name: 'Sign out now' });
    expect(cancel).toHaveFocus();
    await user.tab();
    expect(confirm).toHaveFocus();
    await user.tab();
    expect(cancel).toHaveFocus();
    await user.tab({ shift: true });
    expect(confirm).toHaveFocus();

    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(opener).toHaveFocus();
  });

  it('keeps a field the dialog focused itself, and answers only the innermost dialog', async () => {
    const user = userEvent.setup();
    const outerCancel = vi.fn();
    const innerCancel = vi.fn();
    render(
      <>
        <ConfirmDialog isOpen title="Outer" onConfirm={vi.fn()} onCancel={outerCancel} />
        <PromptDialog isOpen title="Name" onConfirm={vi.fn()} onCancel={innerCancel} />
      </>,
    );
    expect(screen.getByRole('textbox', { name: 'Name' })).toHaveFocus();
    await user.keyboard('{Escape}');
    expect(innerCancel).toHaveBeenCalledTimes(1);
    expect(outerCancel).not.toHaveBeenCalled();
  });
});
