// A failed load on the event screens: the service's message (or the screen's
// own text), its trace reference, and "Retry".
import { ErrorCard, errorText, errorTraceId } from '../../core';

export interface LoadFailureProps {
  error: unknown;
  fallback: string;
  onRetry: () => void;
}

export function LoadFailure({ error, fallback, onRetry }: LoadFailureProps) {
  return (
    <ErrorCard title={errorText(error, fallback)} traceId={errorTraceId(error)}>
      <button type="button" className="button" onClick={onRetry}>
        Retry
      </button>
    </ErrorCard>
  );
}
