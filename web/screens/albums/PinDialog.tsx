// Setting, changing or removing the album's PIN (owner only).
import { useId, useState } from 'react';
import { errorText, getServiceApi } from '../../core';
import type { AlbumRecord } from './album-record';
import { DialogFrame } from './DialogFrame';
import { isPin, pinDigits } from './pin-rules';

export interface PinDialogProps {
  album: AlbumRecord;
  onClose: () => void;
  /** After the service took the change: the updated album and the success text. */
  onDone: (album: AlbumRecord, message: string) => void;
}

export function PinDialog({ album, onClose, onDone }: PinDialogProps) {
  const fieldId = useId();
  const [value, setValue] = useState('');
  const [busy, setBusy] = useState<'set' | 'clear' | null>(null);
  const [error, setError] = useState<string | null>(null);
  const isSet = album.pinRequired;

  const send = async (kind: 'set' | 'clear') => {
    if (busy !== null) return;
    if (kind === 'set' && !isPin(value)) {
      setError('PIN must be 4-6 digits.');
      return;
    }
    setBusy(kind);
    setError(null);
    try {
      const updated = await getServiceApi().albums.update<AlbumRecord>(
        album.id,
        kind === 'set' ? { pin: value } : { clearPin: true },
      );
      onDone(
        { ...album, ...updated, pinRequired: kind === 'set' },
        kind === 'set' ? 'Album PIN set' : 'Album PIN removed',
      );
      onClose();
    } catch (thrown) {
      setError(errorText(thrown, kind === 'set' ? 'Could not set PIN' : 'Could not clear PIN'));
      setBusy(null);
    }
  };

  return (
    <DialogFrame
      title={isSet ? 'Change album PIN' : 'Set album PIN'}
      subtitle={
        isSet
          ? 'Members and share visitors must enter this PIN to view the album.'
          : 'Protect this album so non-owners must enter a PIN to view it. You always bypass the PIN.'
      }
      closable={busy === null}
      onClose={onClose}
    >
      <form
        className="album-form"
        onSubmit={(event) => {
          event.preventDefault();
          void send('set');
        }}
      >
        <label className="album-field" htmlFor={fieldId}>
          <span className="album-field__label">PIN (4-6 digits)</span>
          <input
            id={fieldId}
            className="input"
            type="password"
            inputMode="numeric"
            autoComplete="off"
            autoFocus
            placeholder="1234"
            value={value}
            onChange={(event) => {
              setValue(pinDigits(event.target.value));
              setError(null);
            }}
          />
        </label>
        {error === null ? null : (
          <p className="album-form__error" role="alert">
            {error}
          </p>
        )}
        <div className="album-modal__actions">
          {isSet ? (
            <button
              type="button"
              className="button button--danger album-modal__left"
              disabled={busy !== null}
              onClick={() => void send('clear')}
            >
              Remove
            </button>
          ) : null}
          <button type="button" className="button" disabled={busy !== null} onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="button button--primary" disabled={busy !== null}>
            {busy === 'set' ? 'Saving…' : isSet ? 'Change PIN' : 'Set PIN'}
          </button>
        </div>
      </form>
    </DialogFrame>
  );
}
