// The album screens' menus on the core menu: a list of entries, each an
// action (danger ones drawn red) or a choice (the one in force checked).
import type { ReactNode } from 'react';
import { Menu, MenuItem } from '../../core';
import { PhotoMarks } from '../library/photo-icons';

export interface MenuEntry {
  label: string;
  onSelect: () => void;
  danger?: boolean;
  /** Set for a choice among several: the menu then shows which one is in force. */
  checked?: boolean;
}

export interface MenuButtonProps {
  /** The button's accessible name. */
  label: string;
  /** What the button shows; its label when absent. */
  children?: ReactNode;
  className?: string;
  entries: readonly MenuEntry[];
  align?: 'left' | 'right';
}

export function MenuButton({
  label,
  children,
  className = 'album-chip',
  entries,
  align = 'left',
}: MenuButtonProps) {
  return (
    <Menu
      label={label}
      trigger={children ?? label}
      triggerClassName={className}
      alignRight={align === 'right'}
    >
      {entries.map((entry) => (
        <MenuItem
          key={entry.label}
          onSelect={(close) => {
            close();
            entry.onSelect();
          }}
        >
          <span
            className={
              entry.danger === true
                ? 'album-menu-entry album-menu-entry--danger'
                : entry.checked === true
                  ? 'album-menu-entry album-menu-entry--checked'
                  : 'album-menu-entry'
            }
          >
            {entry.checked === undefined ? null : (
              <PhotoMarks.check size={14} className="album-menu-entry__mark" />
            )}
            {entry.label}
          </span>
        </MenuItem>
      ))}
    </Menu>
  );
}
