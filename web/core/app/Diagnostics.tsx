// Host and last "upload-progress" payload, present on every page so the
// end-to-end tests can read them wherever boot lands; shown only on "/dev".
import { useEffect, useState } from 'react';
import { isDesktopHost, listen, UPLOAD_PROGRESS_EVENT } from '../desktop/bridge';
import './Diagnostics.css';

function formatPayload(payload: unknown): string {
  // An event emitted without a payload would otherwise stringify to nothing
  // and look as if no event had arrived.
  if (payload === undefined) return 'undefined';
  return JSON.stringify(payload);
}

export function Diagnostics({ visible }: { visible: boolean }) {
  const desktop = isDesktopHost();
  const [lastEvent, setLastEvent] = useState('');

  useEffect(() => {
    let unlisten: (() => void) | undefined;
    let disposed = false;
    listen(UPLOAD_PROGRESS_EVENT, (payload) => {
      setLastEvent(formatPayload(payload));
    }).then(
      (stop) => {
        // Unmounted (or StrictMode's trial unmount) before the subscription
        // landed: drop it at once instead of leaking a listener.
        if (disposed) stop();
        else unlisten = stop;
      },
      (error: unknown) => {
        console.error(`Lumeno: could not listen for ${UPLOAD_PROGRESS_EVENT}`, error);
      },
    );
    return () => {
      disposed = true;
      unlisten?.();
    };
  }, []);

  return (
    <section
      className={visible ? 'diagnostics' : 'diagnostics visually-hidden'}
      aria-label="Diagnostics"
      aria-hidden={visible ? undefined : true}
    >
      <dl className="diagnostics__list">
        <div className="diagnostics__row">
          <dt>Host</dt>
          <dd data-testid="host">{desktop ? 'desktop' : 'browser'}</dd>
        </div>
        <div className="diagnostics__row">
          <dt>Last upload progress</dt>
          <dd className="diagnostics__payload" data-testid="last-event">
            {lastEvent}
          </dd>
        </div>
      </dl>
    </section>
  );
}
