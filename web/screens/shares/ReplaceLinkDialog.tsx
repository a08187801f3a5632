// Asked when a share of another scope replaces the one already handed out:
// the old link goes on showing what it showed until it is revoked.
import { useId } from 'react';
import { Modal } from '../../core';
import type { ShareRecord } from './share-record';
import { scopeShortName } from './share-scopes';

export interface ReplaceLinkDialogProps {
  /** The link the new one replaces; null keeps the dialog closed. */
  old: ShareRecord | null;
  onKeep: () => void;
  onRevoke: (old: ShareRecord) => void;
  onCancel: () => void;
}

export function ReplaceLinkDialog({ old, onKeep, onRevoke, onCancel }: ReplaceLinkDialogProps) {
  const titleId = useId();
  if (old === null) return null;
  return (
    <Modal labelledBy={titleId} className="dialog" onClose={onCancel}>
      <h2 id={titleId} className="dialog__title">
        Revoke the old link?
      </h2>
      <div className="dialog__message">
        The link you already shared still shows {scopeShortName(old.scope)} to anyone who has it.
        Revoke it so that only the new link works.
      </div>
      <div className="dialog__actions">
        <button type="button" className="button" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="button" onClick={onKeep}>
          Keep both
        </button>
        <button
          type="button"
          className="button button--danger"
          onClick={() => {
            onRevoke(old);
          }}
        >
          Revoke old link
        </button>
      </div>
    </Modal>
  );
}
