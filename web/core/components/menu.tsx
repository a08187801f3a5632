// A menu button: the trigger opens a list of actions. Opening puts the focus
// on the first item (ArrowUp on the trigger: the last); ArrowUp, ArrowDown,
// Home and End move between items; Escape closes and hands the focus back to
// the trigger; Tab or a press outside closes it.
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useId,
  useRef,
  useState,
  type KeyboardEvent,
  type ReactNode,
} from 'react';
import { useCloseOnOutsidePress } from './use-close-on-outside-press';
import './menu.css';

export interface MenuProps {
  /** The trigger's accessible name. */
  label: string;
  /** What the trigger shows. */
  trigger: ReactNode;
  triggerClassName: string;
  className?: string;
  /** Opens the list under the trigger's right edge instead of its left one. */
  alignRight?: boolean;
  /** The items (`MenuItem`) and any heading. */
  children: ReactNode;
}

type Focus = 'first' | 'last';

// How an item shuts its menu (and hands the focus back to the trigger).
const CloseMenu = createContext<() => void>(() => undefined);

function menuItems(list: HTMLElement | null): HTMLElement[] {
  return list === null
    ? []
    : Array.from(list.querySelectorAll<HTMLElement>('[role="menuitem"]:not(:disabled)'));
}

export function Menu({
  label,
  trigger,
  triggerClassName,
  className,
  alignRight = false,
  children,
}: MenuProps) {
  const [open, setOpen] = useState<Focus | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const listId = useId();
  const closeQuietly = useCallback(() => {
    setOpen(null);
  }, []);

  useCloseOnOutsidePress(box, open !== null, closeQuietly);

  useEffect(() => {
    if (open === null) return;
    const items = menuItems(list.current);
    (open === 'first' ? items[0] : items[items.length - 1])?.focus();
  }, [open]);

  const closeToTrigger = () => {
    setOpen(null);
    triggerRef.current?.focus();
  };

  const onListKeyDown = (event: KeyboardEvent) => {
    const items = menuItems(list.current);
    const at = items.indexOf(document.activeElement as HTMLElement);
    const move = (index: number) => {
      event.preventDefault();
      items[(index + items.length) % items.length]?.focus();
    };
    if (event.key === 'ArrowDown') move(at + 1);
    else if (event.key === 'ArrowUp') move(at < 0 ? items.length - 1 : at - 1);
    else if (event.key === 'Home') move(0);
    else if (event.key === 'End') move(items.length - 1);
    else if (event.key === 'Tab') setOpen(null);
  };

  return (
    <div
      className={className === undefined ? 'menu-box' : `menu-box ${className}`}
      ref={box}
      onKeyDown={(event) => {
        // Only the menu closes; a dialog around it stays open.
        if (event.key === 'Escape' && open !== null) {
          event.stopPropagation();
          closeToTrigger();
        }
      }}
    >
      <button
        ref={triggerRef}
        type="button"
        className={triggerClassName}
        aria-label={label}
        aria-haspopup="menu"
        aria-expanded={open !== null}
        aria-controls={open === null ? undefined : listId}
        onClick={() => {
          setOpen((was) => (was === null ? 'first' : null));
        }}
        onKeyDown={(event) => {
          if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
            event.preventDefault();
            setOpen(event.key === 'ArrowDown' ? 'first' : 'last');
          }
        }}
      >
        {trigger}
      </button>
      {open === null ? null : (
        <div
          ref={list}
          id={listId}
          className={alignRight ? 'menu menu--right' : 'menu'}
          role="menu"
          aria-label={label}
          onKeyDown={onListKeyDown}
        >
          <CloseMenu value={closeToTrigger}>{children}</CloseMenu>
        </div>
      )}
    </div>
  );
}

/**
 * One action of a menu; it stays out of the tab order, the arrow keys reach it.
 * `onSelect` gets the function that closes the menu, to call when it is done.
 */
export function MenuItem({
  onSelect,
  children,
}: {
  onSelect: (close: () => void) => void;
  children: ReactNode;
}) {
  const close = useContext(CloseMenu);
  return (
    <button
      type="button"
      role="menuitem"
      tabIndex={-1}
      className="menu__item"
      onClick={() => {
        onSelect(close);
      }}
    >
      {children}
    </button>
  );
}
