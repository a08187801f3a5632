// The lock in front of an album that needs a PIN: one masked field, "Unlock
// album", and the way back to the album list.
import { useId, useState } from 'react';
import { errorText, Link } from '../../core';
import { PhotoMarks } from '../library/photo-icons';
import { pinDigits } from './pin-rules';

export interface LockScreenProps {
  name: string | null;
  /** True when the service accepted the PIN. */
  onUnlock: (pin: string) => Promise<boolean>;
}

export function LockScreen({ name, onUnlock }: LockScreenProps) {
  const fieldId = useId();
  const [pin, setPin] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const unlock = async () => {
    if (pin === '' || busy) return;
    setBusy(true);
    setError(null);
    try {
      if (!(await onUnlock(pin))) {
        setError('Incorrect PIN. Try again.');
        setBusy(false);
      }
    } catch (thrown) {
      setError(errorText(thrown, 'Could not verify PIN.'));
      setBusy(false);
    }
  };

  return (
    <section className="lock-screen card">
      <span className="lock-screen__mark" aria-hidden="true">
        <PhotoMarks.lock size={32} />
      </span>
      <h1 className="lock-screen__title">
        {name === null ? 'This album is protected' : `${name} is protected`}
      </h1>
      <p className="lock-screen__text">Enter the PIN shared with you to view this album.</p>
      <form
        className="lock-screen__form"
        onSubmit={(event) => {
          event.preventDefault();
          void unlock();
        }}
      >
        <label className="visually-hidden" htmlFor={fieldId}>
          Album PIN
        </label>
        <input
          id={fieldId}
          className="input"
          type="password"
          inputMode="numeric"
          autoComplete="off"
          autoFocus
          placeholder="4-6 digit PIN"
          value={pin}
          onChange={(event) => {
            setPin(pinDigits(event.target.value));
          }}
        />
        <button type="submit" className="button button--primary" disabled={pin === '' || busy}>
          {busy ? 'Unlocking…' : 'Unlock album'}
        </button>
      </form>
      {error === null ? null : (
        <p className="album-form__error" role="alert">
          {error}
        </p>
      )}
      <Link href="/photos/albums" className="lock-screen__back">
        Back to albums
      </Link>
    </section>
  );
}
