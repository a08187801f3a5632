// The centred "nothing here yet" block of lists.
import type { ReactNode } from 'react';
import { Icons } from '../app/icons';
import './empty-state.css';

export interface EmptyStateProps {
  icon?: ReactNode;
  title: string;
  description?: ReactNode;
  action?: ReactNode;
  secondaryAction?: ReactNode;
}

export function EmptyState({ icon, title, description, action, secondaryAction }: EmptyStateProps) {
  return (
    <div className="empty-state">
      <div className="empty-state__icon">{icon ?? <Icons.disc size={32} />}</div>
      <p className="empty-state__title">{title}</p>
      {description === undefined ? null : <p className="empty-state__description">{description}</p>}
      {action === undefined && secondaryAction === undefined ? null : (
        <div className="empty-state__actions">
          {action}
          {secondaryAction}
        </div>
      )}
    </div>
  );
}
