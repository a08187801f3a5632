// The first screen: a status page naming the host the UI runs in and showing
// the last upload progress event, so embedding and the event channel can be
// checked end to end before the real screens exist.
import { useEffect, useState } from 'react';
import { isDesktopHost, listen, UPLOAD_PROGRESS_EVENT } from './desktop/bridge';

function formatPayload(payload: unknown): string {
  // An event emitted without a payload would otherwise stringify to nothing
  // and look as if no event had arrived.
  if (payload === undefined) return 'undefined';
  return JSON.stringify(payload);
}

export function App() {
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
    <main className="status">
      <header className="status__brand">
        <img className="status__icon" src="/brand/lumeno-icon.png" alt="" width={56} height={56} />
        <h1 className="status__title">Lumeno</h1>
      </header>
      <p className="status__host">{desktop ? 'Desktop host' : 'Browser preview'}</p>

      <section className="diagnostics" aria-labelledby="diagnostics-title">
        <h2 id="diagnostics-title" className="diagnostics__title">
          Diagnostics
        </h2>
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
    </main>
  );
}
