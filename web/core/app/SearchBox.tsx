// The search box: a text field with a search icon, a clear button while it
// holds text, and Enter submitting the trimmed value.
import { useState, type Ref } from 'react';
import { Icons } from './icons';
import './SearchBox.css';

export interface SearchBoxProps {
  value?: string;
  defaultValue?: string;
  onChange?: (value: string) => void;
  onSubmit: (value: string) => void;
  placeholder?: string;
  ariaLabel?: string;
  className?: string;
  inputRef?: Ref<HTMLInputElement>;
}

export function SearchBox({
  value,
  defaultValue = '',
  onChange,
  onSubmit,
  placeholder = 'Search…',
  ariaLabel,
  className,
  inputRef,
}: SearchBoxProps) {
  const [own, setOwn] = useState(defaultValue);
  const text = value ?? own;
  const change = (next: string) => {
    setOwn(next);
    onChange?.(next);
  };

  return (
    <div className={className === undefined ? 'search-box' : `search-box ${className}`}>
      <Icons.search className="search-box__icon" size={18} />
      <input
        ref={inputRef}
        type="search"
        className="search-box__input"
        value={text}
        placeholder={placeholder}
        aria-label={ariaLabel ?? placeholder}
        onChange={(event) => {
          change(event.target.value);
        }}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            onSubmit(text.trim());
          }
        }}
      />
      {text === '' ? null : (
        <button
          type="button"
          className="search-box__clear"
          aria-label="Clear search"
          onClick={() => {
            change('');
          }}
        >
          <Icons.close size={16} />
        </button>
      )}
    </div>
  );
}
