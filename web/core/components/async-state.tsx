// The loading block and the error card every data-loading screen renders.
import type { ReactNode } from 'react';
import { Icons } from '../app/icons';
import { ListSkeleton } from './skeleton';
import './async-state.css';

export function LoadingBlock({ rows = 4, label = 'Loading' }: { rows?: number; label?: string }) {
  return (
    <div role="status" aria-label={label}>
      <ListSkeleton count={rows} />
    </div>
  );
}

export interface ErrorCardProps {
  title?: string;
  message?: string;
  traceId?: string;
  onRetry?: () => void;
  children?: ReactNode;
}

export function ErrorCard({
  title = 'Something went wrong',
  message,
  traceId,
  onRetry,
  children,
}: ErrorCardProps) {
  return (
    <div className="card error-card" role="alert">
      <Icons.warning className="error-card__icon" />
      <div className="error-card__content">
        <p className="error-card__title">
          <strong>{title}</strong>
        </p>
        {message === undefined || message === '' ? null : <p>{message}</p>}
        {children}
        {traceId === undefined || traceId === '' ? null : (
          <p className="error-card__reference">
            Reference <code>{traceId}</code>
          </p>
        )}
        {onRetry === undefined ? null : (
          <button type="button" className="button" onClick={onRetry}>
            Try again
          </button>
        )}
      </div>
    </div>
  );
}
