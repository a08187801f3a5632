// The password form in front of a link that has one.
import { useId, useState } from 'react';
import { errorText } from '../../core';

export interface PasswordGateProps {
  title: string;
  /** Sends the password; a failure is shown under the field. */
  onUnlock: (password: string) => Promise<void>;
}

export function PasswordGate({ title, onUnlock }: PasswordGateProps) {
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const titleId = useId();

  return (
    <form
      className="card public-gate"
      aria-labelledby={titleId}
      onSubmit={(event) => {
        event.preventDefault();
        if (busy || password === '') return;
        setBusy(true);
        setError(null);
        onUnlock(password).then(
          () => {
            setPassword('');
            setBusy(false);
          },
          (failure: unknown) => {
            setError(errorText(failure, 'Incorrect password'));
            setBusy(false);
          },
        );
      }}
    >
      <h2 id={titleId} className="public-gate__title">
        {title}
      </h2>
      <input
        className="input"
        type="password"
        aria-label="Password"
        placeholder="Enter password"
        required
        autoComplete="current-password"
        value={password}
        disabled={busy}
        onChange={(event) => {
          setPassword(event.target.value);
        }}
      />
      {error === null ? null : (
        <p className="public-error" role="alert">
          {error}
        </p>
      )}
      <button type="submit" className="button button--primary" disabled={busy}>
        Unlock
      </button>
    </form>
  );
}
