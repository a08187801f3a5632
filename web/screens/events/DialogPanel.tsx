// The panel of the event and share dialogs on the core modal frame: a title,
// an optional subtitle, a close button, and a switch that keeps the dialog
// open (Escape, the backdrop and the close button do nothing) while work runs.
import { useId, type ReactNode } from 'react';
import { Icons, Modal } from '../../core';
import './events.css';

export interface DialogPanelProps {
  title: string;
  subtitle?: ReactNode;
  /** False while something runs that closing would abandon. */
  closable?: boolean;
  closeOnBackdrop?: boolean;
  onClose: () => void;
  children: ReactNode;
}

export function DialogPanel({
  title,
  subtitle,
  closable = true,
  closeOnBackdrop = false,
  onClose,
  children,
}: DialogPanelProps) {
  const titleId = useId();
  const close = () => {
    if (closable) onClose();
  };
  return (
    <Modal
      className="event-dialog"
      labelledBy={titleId}
      closeOnBackdrop={closeOnBackdrop}
      onClose={close}
    >
      <div className="event-dialog__head">
        <div>
          <h2 id={titleId} className="event-dialog__title">
            {title}
          </h2>
          {subtitle === undefined ? null : <p className="event-dialog__subtitle">{subtitle}</p>}
        </div>
        <button
          type="button"
          className="icon-button"
          aria-label="Close"
          disabled={!closable}
          onClick={close}
        >
          <Icons.close size={18} />
        </button>
      </div>
      {children}
    </Modal>
  );
}
