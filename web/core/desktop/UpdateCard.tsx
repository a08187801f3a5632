// The update card: shows download progress, a ready update with its restart
// action, or an update problem, from the update controller's state.
import { useSyncExternalStore } from 'react';
import { Icons } from '../app/icons';
import { updatePercentage, type UpdateController, type UpdateState } from './update-controller';
import './UpdateCard.css';

export const BLOCKED_NOTE = 'Finishing your upload first. Restart once it is done.';

function isHidden(state: UpdateState): boolean {
  if (state.dismissed) return true;
  if (state.status === 'idle' || state.status === 'checking') return true;
  return state.status === 'error' && !state.errorVisible;
}

function texts(state: UpdateState, percent: number | null): { title: string; body: string } {
  switch (state.status) {
    case 'downloading': {
      const version = state.version === null ? '' : ` version ${state.version}`;
      const tail =
        percent === null ? ' in the background.' : ` in the background (${String(percent)}%).`;
      return { title: 'Downloading update', body: `Downloading${version}${tail}` };
    }
    case 'ready': {
      const current = state.currentVersion === null ? '' : ` You are on ${state.currentVersion}.`;
      return {
        title: 'Update ready',
        body: `Version ${state.version ?? ''} is downloaded.${current}`,
      };
    }
    case 'restarting':
      return { title: 'Restarting', body: 'The app will be back in a moment.' };
    default:
      return { title: 'Update problem', body: state.error ?? 'The update could not be completed.' };
  }
}

export function UpdateCard({ controller }: { controller: UpdateController }) {
  const state = useSyncExternalStore(controller.subscribe, controller.getSnapshot);
  const hidden = isHidden(state);
  const percent = updatePercentage(state);
  const { title, body } = texts(state, percent);
  const StatusIcon = state.status === 'error' ? Icons.warning : Icons.download;

  return (
    <div className="update-card-region" aria-live="polite">
      {hidden ? null : (
        <section className="update-card" aria-label={title}>
          <StatusIcon className="update-card__icon" />
          <div className="update-card__content">
            <p className="update-card__title">{title}</p>
            <p className="update-card__body">{body}</p>
            {state.status === 'downloading' ? (
              percent === null ? (
                <div className="update-card__bar" aria-hidden="true">
                  <div className="update-card__fill" style={{ width: '4%' }} />
                </div>
              ) : (
                <div
                  className="update-card__bar"
                  role="progressbar"
                  aria-valuemin={0}
                  aria-valuemax={100}
                  aria-valuenow={percent}
                  aria-label="Update download"
                >
                  <div className="update-card__fill" style={{ width: `${String(percent)}%` }} />
                </div>
              )
            ) : null}
            {state.blocked ? <p className="update-card__note">{BLOCKED_NOTE}</p> : null}
            {state.status === 'ready' || state.status === 'error' ? (
              <div className="update-card__actions">
                {state.status === 'ready' ? (
                  <button
                    type="button"
                    className="button button--primary"
                    onClick={() => void controller.installAndRestart()}
                  >
                    Restart to update
                  </button>
                ) : (
                  <button
                    type="button"
                    className="button button--primary"
                    onClick={() => void controller.checkNow()}
                  >
                    Try again
                  </button>
                )}
                <button
                  type="button"
                  className="button"
                  onClick={() => {
                    controller.dismiss();
                  }}
                >
                  Later
                </button>
              </div>
            ) : null}
          </div>
        </section>
      )}
    </div>
  );
}
