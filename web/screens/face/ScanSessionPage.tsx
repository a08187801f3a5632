// "/photos/scan/:sessionId": a finished (or running) scan reopened by its id.
// The session is read once, without polling, and shown in the result panel.
import {
  errorText,
  getServiceApi,
  localDateTime,
  PageHeader,
  useLoginOnAuthError,
  useNavigation,
  useResource,
  useRouteParams,
} from '../../core';
import { ScanResultPanel } from './ScanResultPanel';
import type { ScanSession } from './scan-session';
import './face.css';

function readSession(id: string): Promise<ScanSession> {
  return getServiceApi().face.getSession<ScanSession>(id);
}

export function ScanSessionPage() {
  const sessionId = useRouteParams().sessionId ?? '';
  const nav = useNavigation();
  const { state } = useResource(sessionId, readSession);
  useLoginOnAuthError(state);
  const ran = state.status === 'ready' ? localDateTime(state.data.createdAt ?? '') : '';

  return (
    <div className="face-page">
      <PageHeader
        title="Scan results"
        subtitle={
          state.status === 'loading' ? 'Loading scan…' : ran === '' ? undefined : `Ran ${ran}`
        }
        backHref="/photos/albums"
        backLabel="Back to albums"
      />
      {state.status === 'loading' ? (
        <p className="face-status" role="status">
          Loading…
        </p>
      ) : state.status === 'error' ? (
        <p className="face-banner" role="alert">
          {errorText(state.error, 'Could not load scan')}
        </p>
      ) : (
        <ScanResultPanel
          session={state.data}
          onReset={() => {
            nav.back();
          }}
        />
      )}
    </div>
  );
}
