// "/photos/scan/:sessionId": a finished (or running) scan reopened by its id.
// The session is read once, without polling, and shown in the result panel.
import {
  getServiceApi,
  localDateTime,
  PageHeader,
  ResourceView,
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
  const scan = useResource(sessionId, readSession);
  const { state } = scan;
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
      <ResourceView
        resource={scan}
        loading={
          <p className="face-status" role="status">
            Loading…
          </p>
        }
        errorTitle="Could not load scan"
      >
        {(session) => (
          <ScanResultPanel
            session={session}
            onReset={() => {
              nav.back();
            }}
          />
        )}
      </ResourceView>
    </div>
  );
}
