// The app settings' "Start at sign-in" card (desktop only): the switch over the desktop's
// autostart entry, read when the card opens.
import { useEffect, useState } from 'react';
import { errorText } from '../api/error-text';
import { autostartEnabled, setAutostart } from '../desktop/autostart';

type AutostartState =
  | { status: 'loading' }
  | { status: 'error'; message: string }
  | { status: 'ready'; on: boolean; saving: boolean };

export function AutostartCard() {
  const [state, setState] = useState<AutostartState>({ status: 'loading' });
  useEffect(() => {
    let live = true;
    autostartEnabled().then(
      (on) => {
        if (live) setState({ status: 'ready', on, saving: false });
      },
      (error: unknown) => {
        if (live) setState({ status: 'error', message: errorText(error, 'Unknown error') });
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const change = (on: boolean) => {
    setState({ status: 'ready', on, saving: true });
    setAutostart(on).then(
      () => {
        setState({ status: 'ready', on, saving: false });
      },
      (error: unknown) => {
        setState({ status: 'error', message: errorText(error, 'Unknown error') });
      },
    );
  };

  return (
    <section className="card settings-card" aria-labelledby="app-autostart">
      <h2 id="app-autostart" className="settings-card__title">
        Start at sign-in
      </h2>
      <p>Folders kept in sync are only watched while Lumeno runs.</p>
      {state.status === 'loading' ? (
        <p className="settings-card__note">Checking…</p>
      ) : state.status === 'error' ? (
        <p role="alert">Could not read or change this setting: {state.message}</p>
      ) : (
        <label className="settings-switch">
          <input
            type="checkbox"
            role="switch"
            checked={state.on}
            disabled={state.saving}
            onChange={(event) => {
              change(event.target.checked);
            }}
          />
          <span>Start Lumeno when you sign in, in the tray</span>
        </label>
      )}
    </section>
  );
}
