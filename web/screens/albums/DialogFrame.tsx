// The panel of the album screens' own dialogs on the core modal frame: a
// title, an optional subtitle, a close button, and a switch that keeps the
// dialog open (Escape and the close button do nothing) while work runs.
import { useId, type ReactNode } from 'react';
import { Icons, Modal } from '../../core';
import './albums.css';

export interface DialogFrameProps {
  title: string;
  subtitle?: ReactNode;
  /** False while something runs that closing would abandon. */
  closable?: boolean;
  /** Tooltip of the close button while it is disabled. */
  busyTitle?: string;
  onClose: () => void;
  wide?: boolean;
  children: ReactNode;
}

export function DialogFrame({
  title,
  subtitle,
  closable = true,
  busyTitle,
  onClose,
  wide = false,
  children,
}: DialogFrameProps) {
  const titleId = useId();
  return (
    <Modal
      className={wide ? 'album-modal album-modal--wide' : 'album-modal'}
      labelledBy={titleId}
      onClose={() => {
        if (closable) onClose();
      }}
    >
      <div className="album-modal__head">
        <div>
          <h2 id={titleId} className="album-modal__title">
            {title}
          </h2>
          {subtitle === undefined ? null : <p className="album-modal__subtitle">{subtitle}</p>}
        </div>
        <button
          type="button"
          className="icon-button"
          aria-label="Close"
          title={closable ? 'Close' : busyTitle}
          disabled={!closable}
          onClick={onClose}
        >
          <Icons.close size={18} />
        </button>
      </div>
      {children}
    </Modal>
  );
}
