// A row of mutually exclusive choices drawn as tabs.
import type { ReactNode } from 'react';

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
}

export function SegmentedControl<K extends string>({
  options,
  value,
  onChange,
  ariaLabel,
  fullWidth = false,
}: SegmentedControlProps<K>) {
  return (
    <div
      className={fullWidth ? 'segmented segmented--full' : 'segmented'}
      role="tablist"
      aria-label={ariaLabel}
    >
      {options.map((option) => (
        <button
          key={option.key}
          type="button"
          role="tab"
          aria-selected={option.key === value}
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
