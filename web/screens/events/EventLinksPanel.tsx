// The event's guest links: each with its address and what it grants, its QR
// code, copying and revoking; and the "New event link" dialog.
import { useState } from 'react';
import { ConfirmDialog, getServiceApi, showToast, type Resource } from '../../core';
import { copyLink } from './copy-link';
import { isLive, type EventAlbum, type EventLink } from './event-record';
import { toastFailure } from './failure-toast';
import { absoluteLinkAddress, linkDetailsText } from './link-text';
import { LoadFailure } from './LoadFailure';
import { NewLinkDialog } from './NewLinkDialog';
import { QrDialog } from './QrDialog';

export interface EventLinksPanelProps {
  eventId: string;
  albums: readonly EventAlbum[];
  links: Resource<EventLink[]>;
  onChanged: () => void;
}

export function EventLinksPanel({ eventId, albums, links, onChanged }: EventLinksPanelProps) {
  const [creating, setCreating] = useState(false);
  const [qrFor, setQrFor] = useState<string | null>(null);
  const [revoking, setRevoking] = useState<EventLink | null>(null);
  const [busy, setBusy] = useState<string | null>(null);

  const { state } = links;
  const live = state.status === 'ready' ? state.data.filter(isLive).length : 0;

  const revoke = async (link: EventLink) => {
    setBusy(link.id);
    try {
      await getServiceApi().events.revokeLink(eventId, link.id);
      onChanged();
      showToast('success', 'Link revoked', 'The link stops working immediately.');
    } catch (failure) {
      toastFailure('Could not revoke the link', failure);
    } finally {
      setBusy(null);
    }
  };

  let body;
  if (state.status === 'loading') {
    body = <p className="event-muted">Loading links...</p>;
  } else if (state.status === 'error') {
    body = (
      <LoadFailure
        error={state.error}
        fallback="Could not load the links."
        onRetry={links.reload}
      />
    );
  } else if (state.data.length === 0) {
    body = (
      <p className="event-muted">
        No links yet. A link shares the event with people who were there, without giving them your
        account.
      </p>
    );
  } else {
    body = (
      <ul className="event-links">
        {state.data.map((link) => {
          const address = absoluteLinkAddress(link.url);
          return (
            <li key={link.id} className="event-link">
              <div className="event-link__text">
                <p className="event-link__address">{isLive(link) ? address : <s>{address}</s>}</p>
                <p className="event-muted">{linkDetailsText(link)}</p>
              </div>
              {isLive(link) ? (
                <div className="event-link__actions">
                  <button
                    type="button"
                    className="button"
                    onClick={() => {
                      setQrFor(address);
                    }}
                  >
                    Show QR code
                  </button>
                  <button type="button" className="button" onClick={() => void copyLink(address)}>
                    Copy link
                  </button>
                  <button
                    type="button"
                    className="button button--danger"
                    disabled={busy === link.id}
                    onClick={() => {
                      setRevoking(link);
                    }}
                  >
                    Revoke
                  </button>
                </div>
              ) : null}
            </li>
          );
        })}
      </ul>
    );
  }

  return (
    <section className="card event-panel" aria-labelledby="event-links-title">
      <div className="event-panel__head">
        <h2 id="event-links-title" className="event-panel__title">
          Links{live > 0 ? ` (${String(live)} live)` : ''}
        </h2>
        <button
          type="button"
          className="button"
          onClick={() => {
            setCreating(true);
          }}
        >
          New link
        </button>
      </div>
      {body}

      {creating ? (
        <NewLinkDialog
          eventId={eventId}
          albums={albums}
          onClose={() => {
            setCreating(false);
          }}
          onCreated={onChanged}
        />
      ) : null}
      {qrFor === null ? null : (
        <QrDialog
          address={qrFor}
          onClose={() => {
            setQrFor(null);
          }}
        />
      )}
      <ConfirmDialog
        isOpen={revoking !== null}
        title="Revoke this link?"
        message="Anyone holding it loses access immediately. The link stays in this list, marked revoked."
        confirmLabel="Revoke link"
        destructive
        onCancel={() => {
          setRevoking(null);
        }}
        onConfirm={() => {
          const link = revoking;
          setRevoking(null);
          if (link !== null) void revoke(link);
        }}
      />
    </section>
  );
}
