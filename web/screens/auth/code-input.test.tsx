// The code boxes as a person uses them: typing, pasting, Backspace.
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { CodeInput } from './auth-validation';

function Harness({ onComplete }: { onComplete: (value: string) => void }) {
  const [value, setValue] = useState('');
  return (
    <>
      <CodeInput value={value} onChange={setValue} onComplete={onComplete} label="Login code" />
      <output data-testid="value">{value}</output>
    </>
  );
}

function setUp() {
  const onComplete = vi.fn();
  render(<Harness onComplete={onComplete} />);
  const boxes = Array.from({ length: 6 }, (_, i) =>
    screen.getByRole('textbox', { name: `Login code, digit ${String(i + 1)}` }),
  );
  return {
    user: userEvent.setup(),
    boxes,
    onComplete,
    value: () => screen.getByTestId('value').textContent,
  };
}

describe('code input', () => {
  it('keeps digits only, moves on as it fills and reports the full code once', async () => {
    const { user, boxes, onComplete, value } = setUp();
    await user.click(screen.getByRole('textbox', { name: 'Login code, digit 1' }));
    await user.keyboard('1a2-3');
    expect(value()).toBe('123');
    expect(boxes[3]).toHaveFocus();
    await user.keyboard('456');
    expect(value()).toBe('123456');
    // Focus never runs past the last box.
    expect(boxes[5]).toHaveFocus();
    expect(onComplete).toHaveBeenCalledExactlyOnceWith('123456');
  });

  it('fills from the current box on paste, cut to the length', async () => {
    const { user, boxes, onComplete, value } = setUp();
    await user.click(screen.getByRole('textbox', { name: 'Login code, digit 1' }));
    await user.keyboard('9');
    await user.paste('12 34-5678');
    expect(value()).toBe('912345');
    expect(boxes[5]).toHaveFocus();
    expect(onComplete).toHaveBeenCalledWith('912345');
  });

  it('steps back on Backspace in an empty box, clearing the one before', async () => {
    const { user, boxes, value } = setUp();
    await user.click(screen.getByRole('textbox', { name: 'Login code, digit 1' }));
    await user.keyboard('123');
    expect(boxes[3]).toHaveFocus();
    await user.keyboard('{Backspace}');
    expect(value()).toBe('12');
    expect(boxes[2]).toHaveFocus();
    await user.keyboard('{Backspace}');
    expect(value()).toBe('1');
    expect(boxes[1]).toHaveFocus();
    await user.keyboard('{ArrowLeft}');
    expect(boxes[0]).toHaveFocus();
    // Typing over a filled box replaces its digit.
    await user.keyboard('7');
    expect(value()).toBe('7');
  });
});
