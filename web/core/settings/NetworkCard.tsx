// The app settings' "Network" card (desktop only): which proxy the program's own connections use —
// the computer's settings, none, or one the user names.
import { useEffect, useId, useState } from 'react';
import { errorText } from '../api/error-text';
import { showToast } from '../app/toasts';
import {
  proxySettings,
  setProxySettings,
  type ProxyMode,
  type ProxySettings,
} from '../desktop/network-commands';

type NetworkState =
  | { status: 'loading' }
  | { status: 'error'; message: string }
  | { status: 'ready'; saved: ProxySettings };

const CHOICES: { mode: ProxyMode; label: string }[] = [
  { mode: 'system', label: "Use this computer's proxy settings" },
  { mode: 'none', label: 'No proxy' },
  { mode: 'manual', label: 'Use this proxy' },
];

function ProxyForm({
  saved,
  onSaved,
}: {
  saved: ProxySettings;
  onSaved: (s: ProxySettings) => void;
}) {
  const urlId = useId();
  const [mode, setMode] = useState<ProxyMode>(saved.mode);
  const [url, setUrl] = useState(saved.url);
  const [saving, setSaving] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);

  const save = () => {
    setSaving(true);
    setProblem(null);
    setProxySettings({ mode, url: mode === 'manual' ? url.trim() : '' }).then(
      (kept) => {
        setSaving(false);
        onSaved(kept);
        showToast('success', 'Proxy setting saved');
      },
      (error: unknown) => {
        setSaving(false);
        setProblem(errorText(error, 'Could not save the proxy setting.'));
      },
    );
  };

  return (
    <form
      onSubmit={(event) => {
        event.preventDefault();
        save();
      }}
    >
      <fieldset className="settings-choices">
        <legend className="visually-hidden">Proxy</legend>
        {CHOICES.map((choice) => (
          <label key={choice.mode} className="settings-switch">
            <input
              type="radio"
              name="proxy-mode"
              value={choice.mode}
              checked={mode === choice.mode}
              onChange={() => {
                setMode(choice.mode);
              }}
            />
            <span>{choice.label}</span>
          </label>
        ))}
      </fieldset>
      {mode === 'manual' ? (
        <div className="settings-proxy-address">
          <label htmlFor={urlId}>Proxy address</label>
          <input
            id={urlId}
            className="input"
            value={url}
            placeholder="http://proxy.example.com:8080"
            onChange={(event) => {
              setUrl(event.target.value);
            }}
          />
        </div>
      ) : null}
      {problem === null ? null : <p role="alert">{problem}</p>}
      <button type="submit" className="button button--primary" disabled={saving}>
        {saving ? 'Saving…' : 'Save'}
      </button>
    </form>
  );
}

export function NetworkCard() {
  const [state, setState] = useState<NetworkState>({ status: 'loading' });
  useEffect(() => {
    let live = true;
    proxySettings().then(
      (saved) => {
        if (live) setState({ status: 'ready', saved });
      },
      (error: unknown) => {
        if (live) setState({ status: 'error', message: errorText(error, 'Unknown error') });
      },
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <section className="card settings-card" aria-labelledby="app-network">
      <h2 id="app-network" className="settings-card__title">
        Network
      </h2>
      <p>The proxy Lumeno uses to reach the service and to upload photos.</p>
      {state.status === 'loading' ? (
        <p className="settings-card__note">Checking…</p>
      ) : state.status === 'error' ? (
        <p role="alert">Could not read the proxy setting: {state.message}</p>
      ) : (
        <ProxyForm
          saved={state.saved}
          onSaved={(saved) => {
            setState({ status: 'ready', saved });
          }}
        />
      )}
    </section>
  );
}
