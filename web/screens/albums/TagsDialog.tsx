// Editing an album's tags: removable badges, a field that adds one at a time
// under the tag rules, and saving the whole list.
import { useId, useState } from 'react';
import { albumPinHeaders, errorText, getServiceApi, Icons } from '../../core';
import type { AlbumRecord } from './album-record';
import { DialogFrame } from './DialogFrame';
import { addTag, MAX_TAGS } from './tag-rules';

export interface TagsDialogProps {
  album: AlbumRecord;
  albumPin: string | null;
  onClose: () => void;
  onSaved: (album: AlbumRecord) => void;
}

export function TagsDialog({ album, albumPin, onClose, onSaved }: TagsDialogProps) {
  const fieldId = useId();
  const [tags, setTags] = useState<readonly string[]>(album.tags ?? []);
  const [typed, setTyped] = useState('');
  const [note, setNote] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const add = () => {
    const result = addTag(tags, typed);
    setNote(null);
    if (result.outcome === 'full') {
      setNote(`You can add at most ${String(MAX_TAGS)} tags.`);
      return;
    }
    if (result.outcome === 'ignored') return;
    setTags(result.tags);
    setTyped('');
  };

  const save = async () => {
    if (saving) return;
    setSaving(true);
    setError(null);
    try {
      const updated = await getServiceApi().albums.update<AlbumRecord>(
        album.id,
        { tags },
        albumPinHeaders(albumPin),
      );
      onSaved({ ...album, ...updated, tags: updated.tags ?? [...tags] });
      onClose();
    } catch (thrown) {
      setError(errorText(thrown, 'Could not save tags'));
      setSaving(false);
    }
  };

  return (
    <DialogFrame title="Album tags" closable={!saving} onClose={onClose}>
      <div className="album-form">
        {tags.length === 0 ? (
          <p className="album-field__note">No tags yet. Add one below.</p>
        ) : (
          <ul className="tag-list">
            {tags.map((tag) => (
              <li key={tag} className="album-badge">
                {tag}
                <button
                  type="button"
                  className="tag-list__remove"
                  aria-label={`Remove tag ${tag}`}
                  onClick={() => {
                    setTags((now) => now.filter((t) => t !== tag));
                    setNote(null);
                  }}
                >
                  <Icons.close size={12} />
                </button>
              </li>
            ))}
          </ul>
        )}
        <div className="album-field">
          <label className="album-field__label" htmlFor={fieldId}>
            Add a tag
          </label>
          <div className="pin-row">
            <input
              id={fieldId}
              className="input"
              placeholder="e.g. vacation"
              value={typed}
              onChange={(event) => {
                setTyped(event.target.value);
              }}
              onKeyDown={(event) => {
                if (event.key === 'Enter') {
                  event.preventDefault();
                  add();
                }
              }}
            />
            <button type="button" className="button" aria-label="Add tag" onClick={add}>
              <Icons.plus size={16} />
            </button>
          </div>
          {note === null ? null : <span className="album-form__error">{note}</span>}
        </div>
        {error === null ? null : (
          <p className="album-form__error" role="alert">
            {error}
          </p>
        )}
        <div className="album-modal__actions">
          <button type="button" className="button" disabled={saving} onClick={onClose}>
            Cancel
          </button>
          <button
            type="button"
            className="button button--primary"
            disabled={saving}
            onClick={() => void save()}
          >
            {saving ? 'Saving…' : 'Save tags'}
          </button>
        </div>
      </div>
    </DialogFrame>
  );
}
