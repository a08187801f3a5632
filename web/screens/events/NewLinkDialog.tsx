// "New event link": what the link shows (every album, or picked ones that did
// not opt out), whether guests may download, and an optional password. On
// success the dialog shows the new link with its QR code.
import { useId, useState } from 'react';
import { errorText, getServiceApi } from '../../core';
import { copyLink } from './copy-link';
import { DialogPanel } from './DialogPanel';
import type { EventAlbum, EventLink } from './event-record';
import { absoluteLinkAddress } from './link-text';
import { LinkQr } from './QrDialog';

export interface NewLinkDialogProps {
  eventId: string;
  albums: readonly EventAlbum[];
  onClose: () => void;
  onCreated: () => void;
}

type Scope = EventLink['scope'];
type Permission = EventLink['permission'];

export function linkBody(
  scope: Scope,
  albumIds: readonly string[],
  permission: Permission,
  password: string,
) {
  return {
    scope,
    ...(scope === 'selected' ? { albumIds: [...albumIds] } : {}),
    permission,
    ...(password === '' ? {} : { password }),
  };
}

export function NewLinkDialog({ eventId, albums, onClose, onCreated }: NewLinkDialogProps) {
  const [scope, setScope] = useState<Scope>('all');
  const [picked, setPicked] = useState<ReadonlySet<string>>(new Set());
  const [permission, setPermission] = useState<Permission>('view_download');
  const [password, setPassword] = useState('');
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [created, setCreated] = useState<string | null>(null);
  const passwordId = useId();
  const name = useId();

  const eligible = albums.filter((a) => !a.linkExcluded);
  const allOptedOut = albums.length > 0 && eligible.length === 0;

  const create = async () => {
    if (creating) return;
    const albumIds = albums
      .filter((a) => picked.has(a.albumId) && !a.linkExcluded)
      .map((a) => a.albumId);
    if (scope === 'selected' && albumIds.length === 0) {
      setError('Pick at least one album for a selected link.');
      return;
    }
    setError(null);
    setCreating(true);
    try {
      const answer = await getServiceApi().events.createLink<{ link: EventLink }>(
        eventId,
        linkBody(scope, albumIds, permission, password),
      );
      setCreated(absoluteLinkAddress(answer.link.url));
      onCreated();
    } catch (failure) {
      setError(errorText(failure, 'Could not create the link.'));
    } finally {
      setCreating(false);
    }
  };

  if (created !== null) {
    return (
      <DialogPanel
        title="Link created"
        subtitle="Anyone with this link can view the albums you chose. Revoke it any time from the links list."
        onClose={onClose}
      >
        <LinkQr address={created} />
        <div className="event-dialog__actions">
          <button type="button" className="button" onClick={() => void copyLink(created)}>
            Copy link
          </button>
          <button type="button" className="button button--primary" onClick={onClose}>
            Done
          </button>
        </div>
      </DialogPanel>
    );
  }

  return (
    <DialogPanel title="New event link" closable={!creating} onClose={onClose}>
      <form
        className="event-form"
        onSubmit={(event) => {
          event.preventDefault();
          void create();
        }}
      >
        <fieldset className="event-fieldset" disabled={creating}>
          <legend>What does the link show?</legend>
          <label className="event-choice">
            <input
              type="radio"
              name={`${name}-scope`}
              checked={scope === 'all'}
              onChange={() => {
                setScope('all');
              }}
            />
            All albums in this event
          </label>
          <label className="event-choice">
            <input
              type="radio"
              name={`${name}-scope`}
              checked={scope === 'selected'}
              disabled={eligible.length === 0}
              onChange={() => {
                setScope('selected');
              }}
            />
            Only some albums
          </label>
          {allOptedOut ? (
            <p className="event-muted">
              Every album is opted out of event links, so only an all-albums link is possible.
            </p>
          ) : null}
          {scope === 'selected' ? (
            <ul className="event-checklist">
              {albums.map((album) => (
                <li key={album.albumId}>
                  <label>
                    <input
                      type="checkbox"
                      aria-label={`Include ${album.name}`}
                      disabled={album.linkExcluded}
                      checked={picked.has(album.albumId) && !album.linkExcluded}
                      onChange={(event) => {
                        const next = new Set(picked);
                        if (event.target.checked) next.add(album.albumId);
                        else next.delete(album.albumId);
                        setPicked(next);
                      }}
                    />
                    <span className="event-checklist__name">{album.name}</span>
                    {album.linkExcluded ? (
                      <span className="event-badge event-badge--muted">Opted out</span>
                    ) : null}
                  </label>
                </li>
              ))}
            </ul>
          ) : null}
        </fieldset>

        <fieldset className="event-fieldset" disabled={creating}>
          <legend>Download permission</legend>
          <label className="event-choice">
            <input
              type="radio"
              name={`${name}-permission`}
              checked={permission === 'view_download'}
              onChange={() => {
                setPermission('view_download');
              }}
            />
            View and download
          </label>
          <label className="event-choice">
            <input
              type="radio"
              name={`${name}-permission`}
              checked={permission === 'view'}
              onChange={() => {
                setPermission('view');
              }}
            />
            View only
          </label>
          <p className="event-muted">
            Downloads also follow each album&apos;s own download setting.
          </p>
        </fieldset>

        <label htmlFor={passwordId}>Password (optional)</label>
        <input
          id={passwordId}
          className="input"
          type="password"
          autoComplete="new-password"
          placeholder="Leave empty for no password"
          value={password}
          disabled={creating}
          onChange={(event) => {
            setPassword(event.target.value);
          }}
        />

        {error === null ? null : (
          <p className="event-form__error" role="alert">
            {error}
          </p>
        )}
        <div className="event-dialog__actions">
          <button type="button" className="button" disabled={creating} onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="button button--primary" disabled={creating}>
            {creating ? 'Creating...' : 'Create link'}
          </button>
        </div>
      </form>
    </DialogPanel>
  );
}
