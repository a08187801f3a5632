// The tab list: one tab in the tab order, the arrow keys, Home and End choose
// the next one, and a busy screen's tabs take no input.
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { SegmentedControl } from './segmented-control';

const OPTIONS = [
  { key: 'system', label: 'System' },
  { key: 'light', label: 'Light' },
  { key: 'dark', label: 'Dark' },
] as const;

type Theme = (typeof OPTIONS)[number]['key'];

function ThemeTabs({ disabled = false, onChange }: { disabled?: boolean; onChange?: () => void }) {
  const [value, setValue] = useState<Theme>('light');
  return (
    <SegmentedControl
      options={OPTIONS}
      value={value}
      onChange={(key) => {
        setValue(key);
        onChange?.();
      }}
      ariaLabel="Theme"
      disabled={disabled}
    />
  );
}

const tab = (name: string) => screen.getByRole('tab', { name });

describe('tab list', () => {
  it('keeps only the chosen tab in the tab order and moves with the arrow keys, Home and End', async () => {
    const user = userEvent.setup();
    render(<ThemeTabs />);
    expect(screen.getByRole('tablist', { name: 'Theme' })).toBeInTheDocument();
    expect(tab('Light')).toHaveAttribute('tabindex', '0');
    expect(tab('System')).toHaveAttribute('tabindex', '-1');

    await user.tab();
    expect(tab('Light')).toHaveFocus();
    const steps: [string, string][] = [
      ['{ArrowRight}', 'Dark'],
      ['{ArrowRight}', 'System'],
      ['{ArrowLeft}', 'Dark'],
      ['{Home}', 'System'],
      ['{End}', 'Dark'],
      ['{ArrowDown}', 'System'],
      ['{ArrowUp}', 'Dark'],
    ];
    for (const [key, name] of steps) {
      await user.keyboard(key);
      expect(tab(name)).toHaveFocus();
      expect(tab(name)).toHaveAttribute('aria-selected', 'true');
      expect(tab(name)).toHaveAttribute('tabindex', '0');
    }
  });

  it('takes no click or key while disabled', async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(<ThemeTabs disabled onChange={onChange} />);
    await user.click(tab('Dark'));
    tab('Light').focus();
    await user.keyboard('{ArrowRight}');
    expect(onChange).not.toHaveBeenCalled();
    expect(tab('Light')).toHaveAttribute('aria-selected', 'true');
  });
});
