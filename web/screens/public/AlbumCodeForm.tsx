// Where a guest who was given an album code types it; the code opens the
// shared album the same way its link does.
import { useEffect, useId, useRef, useState } from 'react';
import { useNavigation } from '../../core';
import { normalAlbumCode } from './album-code';
import './public.css';

export interface AlbumCodeFormProps {
  title: string;
  /** A line under the title saying what the code is. */
  hint?: string;
  /** Reached through a "Join Album" link: the field takes the focus. */
  focusField?: boolean;
}

export function AlbumCodeForm({ title, hint, focusField = false }: AlbumCodeFormProps) {
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (focusField) field.current?.focus();
  }, [focusField]);
  const nav = useNavigation();
  const [typed, setTyped] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const id = useId();
  return (
    <form
      className="card public-gate"
      aria-label={title}
      onSubmit={(event) => {
        event.preventDefault();
        const code = normalAlbumCode(typed);
        if (code === null) {
          setProblem('An album code has 8 letters and digits.');
          return;
        }
        setProblem(null);
        setTyped('');
        nav.push(`/shared/${code}`);
      }}
    >
      <h2 className="public-gate__title">{title}</h2>
      {hint === undefined ? null : <p className="public-muted">{hint}</p>}
      <label htmlFor={id}>Album code</label>
      <input
        ref={field}
        id={id}
        className="input public-code"
        autoComplete="off"
        autoCapitalize="characters"
        spellCheck={false}
        placeholder="e.g. K7QX M2PA"
        value={typed}
        onChange={(event) => {
          setTyped(event.target.value);
        }}
      />
      {problem === null ? null : (
        <p className="public-error" role="alert">
          {problem}
        </p>
      )}
      <button type="submit" className="button button--primary">
        Open album
      </button>
    </form>
  );
}
