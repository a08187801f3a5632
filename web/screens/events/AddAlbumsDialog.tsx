// "Add albums": pick albums from the library that are not in this event yet,
// attach them one after the other, and report what did not go in.
import { useState } from 'react';
import { errorText, photoCountText } from '../../core';
import { announceAttach, attachAlbums } from './add-albums';
import { DialogPanel } from './DialogPanel';
import { useMyAlbums } from './use-my-albums';

export interface AddAlbumsDialogProps {
  eventId: string;
  /** Albums already in the event; they are not offered. */
  inEvent: ReadonlySet<string>;
  onClose: () => void;
  /** Runs after the attach round, whatever its outcome. */
  onDone: () => void;
}

export function AddAlbumsDialog({ eventId, inEvent, onClose, onDone }: AddAlbumsDialogProps) {
  const albums = useMyAlbums();
  const [chosen, setChosen] = useState<ReadonlySet<string>>(new Set());
  const [adding, setAdding] = useState(false);

  const { state } = albums;
  const offered = state.status === 'ready' ? state.data.filter((a) => !inEvent.has(a.id)) : [];

  const add = async () => {
    if (adding || chosen.size === 0) return;
    setAdding(true);
    const picked = offered.filter((a) => chosen.has(a.id)).map((a) => ({ id: a.id, name: a.name }));
    const outcome = await attachAlbums(eventId, picked);
    onDone();
    announceAttach(outcome);
    onClose();
  };

  let list;
  if (state.status === 'loading') {
    list = <p className="event-muted">Loading albums...</p>;
  } else if (state.status === 'error') {
    list = (
      <p className="event-form__error" role="alert">
        {errorText(state.error, 'Could not load your albums.')}
      </p>
    );
  } else if (offered.length === 0) {
    list = (
      <p className="event-muted">
        Every album you have is already in this event. Create a new album from Photos to add more.
      </p>
    );
  } else {
    list = (
      <ul className="event-checklist">
        {offered.map((album) => (
          <li key={album.id}>
            <label>
              <input
                type="checkbox"
                aria-label={`Add ${album.name}`}
                checked={chosen.has(album.id)}
                disabled={adding}
                onChange={(event) => {
                  const next = new Set(chosen);
                  if (event.target.checked) next.add(album.id);
                  else next.delete(album.id);
                  setChosen(next);
                }}
              />
              <span className="event-checklist__name">{album.name}</span>
              <span className="event-muted">{photoCountText(album.photoCount ?? 0)}</span>
            </label>
          </li>
        ))}
      </ul>
    );
  }

  return (
    <DialogPanel
      title="Add albums"
      subtitle="Pick albums from your library. An album can be part of one event at a time."
      closable={!adding}
      onClose={onClose}
    >
      {list}
      <div className="event-dialog__actions">
        <button type="button" className="button" disabled={adding} onClick={onClose}>
          Cancel
        </button>
        <button
          type="button"
          className="button button--primary"
          disabled={adding || chosen.size === 0}
          onClick={() => void add()}
        >
          {adding ? 'Adding...' : `Add ${String(chosen.size)}`}
        </button>
      </div>
    </DialogPanel>
  );
}
