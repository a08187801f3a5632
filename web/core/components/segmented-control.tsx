// A row of mutually exclusive choices drawn as tabs. Only the chosen tab is
// in the tab order; the arrow keys, Home and End move to another tab and
// choose it.
import { useRef, type KeyboardEvent, type ReactNode } from 'react';
import './segmented-control.css';

export interface SegmentedOption<K extends string> {
  key: K;
  label: string;
  icon?: ReactNode;
}

export interface SegmentedControlProps<K extends string> {
  options: readonly SegmentedOption<K>[];
  value: K;
  onChange: (key: K) => void;
  ariaLabel: string;
  fullWidth?: boolean;
  /** Every tab refuses input (the screen is busy). */
  disabled?: boolean;
}

const STEPS: Readonly<Record<string, (at: number, count: number) => number>> = {
  ArrowRight: (at, count) => (at + 1) % count,
  ArrowDown: (at, count) => (at + 1) % count,
  ArrowLeft: (at, count) => (at - 1 + count) % count,
  ArrowUp: (at, count) => (at - 1 + count) % count,
  Home: () => 0,
  End: (_at, count) => count - 1,
};

export function SegmentedControl<K extends string>({
  options,
  value,
  onChange,
  ariaLabel,
  fullWidth = false,
  disabled = false,
}: SegmentedControlProps<K>) {
  const list = useRef<HTMLDivElement>(null);
  const chosen = Math.max(
    0,
    options.findIndex((option) => option.key === value),
  );

  const onKeyDown = (event: KeyboardEvent) => {
    const step = STEPS[event.key];
    if (step === undefined || options.length === 0) return;
    event.preventDefault();
    const target = step(chosen, options.length);
    const option = options[target];
    if (option === undefined) return;
    onChange(option.key);
    list.current?.querySelectorAll<HTMLElement>('[role="tab"]')[target]?.focus();
  };

  return (
    <div
      ref={list}
      className={fullWidth ? 'segmented segmented--full' : 'segmented'}
      role="tablist"
      aria-label={ariaLabel}
      onKeyDown={disabled ? undefined : onKeyDown}
    >
      {options.map((option, index) => (
        <button
          key={option.key}
          type="button"
          role="tab"
          aria-selected={option.key === value}
          tabIndex={index === chosen ? 0 : -1}
          disabled={disabled}
          className={
            option.key === value ? 'segmented__item segmented__item--on' : 'segmented__item'
          }
          onClick={() => {
            onChange(option.key);
          }}
        >
          {option.icon}
          <span>{option.label}</span>
        </button>
      ))}
    </div>
  );
}
