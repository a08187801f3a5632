// The "New album" dialog: name, description and visibility, then POST
// "/albums". It needs nothing from the album screens, so the upload screen
// opens it too. On success it reports the new album and then closes itself.
import { useId, useState } from 'react';
import { errorText, getServiceApi, SegmentedControl } from '../../core';
import type { AlbumRecord, Visibility } from './album-record';
import { clampChars, DESCRIPTION_LIMIT, NAME_LIMIT } from './char-limit';
import { DialogFrame } from './DialogFrame';

export interface CreateAlbumDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onCreated: (album: { id: string; name: string; photoCount?: number }) => void;
}

const VISIBILITY_OPTIONS = [
  { key: 'public', label: 'Public' },
  { key: 'private', label: 'Private' },
] as const;

/** Each opening mounts the form afresh, so it starts empty. */
export function CreateAlbumDialog({ isOpen, onClose, onCreated }: CreateAlbumDialogProps) {
  if (!isOpen) return null;
  return <CreateAlbumForm onClose={onClose} onCreated={onCreated} />;
}

function CreateAlbumForm({ onClose, onCreated }: Omit<CreateAlbumDialogProps, 'isOpen'>) {
  const nameId = useId();
  const descriptionId = useId();
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [visibility, setVisibility] = useState<Visibility>('public');
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const create = async () => {
    const trimmed = name.trim();
    if (trimmed === '' || creating) return;
    setCreating(true);
    setError(null);
    const about = description.trim();
    try {
      const album = await getServiceApi().albums.create<AlbumRecord>({
        name: trimmed,
        ...(about === '' ? {} : { description: about }),
        visibility,
      });
      onCreated(album);
      onClose();
    } catch (thrown) {
      setError(errorText(thrown, 'Could not create the album.'));
      setCreating(false);
    }
  };

  return (
    <DialogFrame
      title="New album"
      subtitle="Group photos into a shared album."
      closable={!creating}
      onClose={onClose}
    >
      <form
        className="album-form"
        onSubmit={(event) => {
          event.preventDefault();
          void create();
        }}
      >
        <label className="album-field" htmlFor={nameId}>
          <span className="album-field__label">Album name</span>
          <input
            id={nameId}
            className="input"
            required
            autoFocus
            placeholder="e.g. Summer Trip"
            value={name}
            onChange={(event) => {
              setName(clampChars(event.target.value, NAME_LIMIT));
            }}
          />
        </label>
        <label className="album-field" htmlFor={descriptionId}>
          <span className="album-field__label">Description (optional)</span>
          <textarea
            id={descriptionId}
            className="input"
            rows={3}
            placeholder="What is this album about?"
            value={description}
            onChange={(event) => {
              setDescription(clampChars(event.target.value, DESCRIPTION_LIMIT));
            }}
          />
        </label>
        <div className="album-field">
          <span className="album-field__label">Visibility</span>
          <SegmentedControl
            options={VISIBILITY_OPTIONS}
            value={visibility}
            onChange={setVisibility}
            ariaLabel="Visibility"
            fullWidth
          />
          <span className="album-field__note">Public albums can be shared with other users.</span>
        </div>
        {error === null ? null : (
          <p className="album-form__error" role="alert">
            {error}
          </p>
        )}
        <div className="album-modal__actions">
          <button type="button" className="button" disabled={creating} onClick={onClose}>
            Cancel
          </button>
          <button
            type="submit"
            className="button button--primary"
            disabled={creating || name.trim() === ''}
          >
            {creating ? 'Creating…' : 'Create'}
          </button>
        </div>
      </form>
    </DialogFrame>
  );
}
