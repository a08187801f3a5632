// One resource on screen: its loading placeholder, its error card with "Try
// again", or its content. A refusal for want of a session shows the
// placeholder while the screen leaves for "/login".
import type { ReactNode } from 'react';
import { errorText, errorTraceId } from '../api/error-text';
import { isSessionRefusal } from '../api/errors';
import { useLoginOnAuthError } from '../data/use-login-on-auth-error';
import type { Resource } from '../data/use-resource';
import { ErrorCard, LoadingBlock } from './async-state';

export interface ResourceViewProps<T> {
  resource: Resource<T>;
  /** Shown while loading; a list placeholder by default. */
  loading?: ReactNode;
  /** The error card's title; its default otherwise. */
  errorTitle?: string;
  /** The content once the data is in. */
  children: (data: T) => ReactNode;
}

export function ResourceView<T>({ resource, loading, errorTitle, children }: ResourceViewProps<T>) {
  const { state, reload } = resource;
  useLoginOnAuthError(state);
  if (state.status === 'ready') return <>{children(state.data)}</>;
  if (state.status === 'loading' || isSessionRefusal(state.error))
    return <>{loading ?? <LoadingBlock />}</>;
  return (
    <ErrorCard
      title={errorTitle}
      message={errorText(state.error, '')}
      traceId={errorTraceId(state.error)}
      onRetry={reload}
    />
  );
}
