// The one-time-code input: a row of single-digit boxes that fill from typing
// or a paste, step back on Backspace, and report the joined digits.
import { useRef, type ClipboardEvent, type KeyboardEvent } from 'react';
import './code-input.css';

export interface CodeInputProps {
  length?: number;
  value: string;
  onChange: (value: string) => void;
  onComplete?: (value: string) => void;
  disabled?: boolean;
  invalid?: boolean;
  autoFocus?: boolean;
  label?: string;
}

function digitsOf(text: string): string {
  return text.replace(/\D/g, '');
}

// A box that already held a digit receives the old and the new one together;
// keep only what was added.
function typedDigits(raw: string, previous: string): string {
  const digits = digitsOf(raw);
  if (previous === '' || digits.length !== 2) return digits;
  if (digits.startsWith(previous)) return digits.slice(1);
  if (digits.endsWith(previous)) return digits.slice(0, 1);
  return digits;
}

export function CodeInput({
  length = 6,
  value,
  onChange,
  onComplete,
  disabled = false,
  invalid = false,
  autoFocus = false,
  label = 'Verification code',
}: CodeInputProps) {
  const boxes = useRef<(HTMLInputElement | null)[]>([]);
  const slots = Array.from({ length }, (_, i) => value[i] ?? '');

  const focusBox = (index: number) => {
    const box = boxes.current[Math.max(0, Math.min(index, length - 1))];
    box?.focus();
    box?.select();
  };

  const publish = (next: string[]) => {
    const joined = next.join('').slice(0, length);
    onChange(joined);
    if (joined.length === length && joined !== value) onComplete?.(joined);
  };

  // A run of digits fills the boxes from `index` onward.
  const fillFrom = (index: number, digits: string) => {
    const next = [...slots];
    const run = digits.slice(0, length - index);
    for (let i = 0; i < run.length; i += 1) next[index + i] = run.charAt(i);
    publish(next);
    focusBox(index + run.length);
  };

  const clearAt = (index: number) => {
    const next = [...slots];
    next[index] = '';
    publish(next);
  };

  const onKeyDown = (index: number, event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Backspace' && slots[index] === '' && index > 0) {
      event.preventDefault();
      clearAt(index - 1);
      focusBox(index - 1);
    } else if (event.key === 'ArrowLeft' && index > 0) {
      event.preventDefault();
      focusBox(index - 1);
    } else if (event.key === 'ArrowRight' && index < length - 1) {
      event.preventDefault();
      focusBox(index + 1);
    }
  };

  const onPaste = (index: number, event: ClipboardEvent<HTMLInputElement>) => {
    event.preventDefault();
    const digits = digitsOf(event.clipboardData.getData('text'));
    if (digits !== '') fillFrom(index, digits);
  };

  return (
    <div
      className={invalid ? 'code-input code-input--invalid' : 'code-input'}
      role="group"
      aria-label={label}
    >
      {slots.map((digit, index) => (
        <input
          key={index}
          ref={(element) => {
            boxes.current[index] = element;
          }}
          className="code-input__box"
          type="text"
          inputMode="numeric"
          autoComplete={index === 0 ? 'one-time-code' : 'off'}
          // Room for a whole pasted or autofilled code; the value shown is one digit.
          maxLength={length}
          value={digit}
          disabled={disabled}
          aria-invalid={invalid}
          aria-label={`${label}, digit ${String(index + 1)}`}
          autoFocus={autoFocus && index === 0}
          onFocus={(event) => {
            event.target.select();
          }}
          onKeyDown={(event) => {
            onKeyDown(index, event);
          }}
          onPaste={(event) => {
            onPaste(index, event);
          }}
          onChange={(event) => {
            const digits = typedDigits(event.target.value, digit);
            if (digits === '') {
              if (event.target.value === '') clearAt(index);
              return;
            }
            fillFrom(index, digits);
          }}
        />
      ))}
    </div>
  );
}
