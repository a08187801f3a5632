// The one modal frame under every dialog, the drawer and the search overlay:
// a dimmed backdrop and a panel that takes focus on opening, keeps Tab and
// Shift+Tab inside, closes on Escape and hands focus back to the control that
// opened it.
import { useEffect, useEffectEvent, useRef, type ReactNode } from 'react';
import { focusableIn } from './focusable';
import './modal.css';

export interface ModalProps {
  /** The accessible name, or the id of the element that names the panel. */
  label?: string;
  labelledBy?: string;
  /** The panel's class: its look and place ("dialog", "drawer", …). */
  className: string;
  onClose: () => void;
  /** A press on the backdrop closes too (the drawer, the search overlay). */
  closeOnBackdrop?: boolean;
  children: ReactNode;
}

// Open panels, innermost last: only the innermost answers the keyboard.
const openPanels: HTMLElement[] = [];

function keepTabInside(event: KeyboardEvent, panel: HTMLElement): void {
  const items = focusableIn(panel);
  const first = items[0];
  const last = items[items.length - 1];
  const active = document.activeElement;
  if (first === undefined || last === undefined) {
    event.preventDefault();
    panel.focus();
  } else if (event.shiftKey && (active === first || !panel.contains(active))) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (active === last || !panel.contains(active))) {
    event.preventDefault();
    first.focus();
  }
}

export function Modal({
  label,
  labelledBy,
  className,
  onClose,
  closeOnBackdrop = false,
  children,
}: ModalProps) {
  const panelRef = useRef<HTMLDivElement>(null);
  const close = useEffectEvent(onClose);

  useEffect(() => {
    const panel = panelRef.current;
    if (panel === null) return;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    openPanels.push(panel);
    // A field the content focused itself keeps the focus.
    if (!panel.contains(document.activeElement)) (focusableIn(panel)[0] ?? panel).focus();

    const onKeyDown = (event: KeyboardEvent) => {
      if (openPanels[openPanels.length - 1] !== panel) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        close();
      } else if (event.key === 'Tab') {
        keepTabInside(event, panel);
      }
    };
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('keydown', onKeyDown);
      openPanels.splice(openPanels.indexOf(panel), 1);
      // Back to the opener, unless the user has already put the focus somewhere else.
      const active = document.activeElement;
      const focusLost = active === null || active === document.body || panel.contains(active);
      if (focusLost && opener?.isConnected === true) opener.focus();
    };
  }, []);

  return (
    <div
      className="overlay"
      onClick={(event) => {
        if (closeOnBackdrop && event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={panelRef}
        className={className}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        aria-labelledby={labelledBy}
        tabIndex={-1}
      >
        {children}
      </div>
    </div>
  );
}
