// The queue step's offer for a folder just picked and queued: one click keeps
// that same folder in sync with the same album at the same size (no second
// folder dialog), then says so and points to where watched folders are managed.
// Not offered when the folder already goes to that album.
import { useState } from 'react';
import { errorText, Link } from '../core';
import { watchRuleAdd } from '../core/desktop/sync-commands';
import { tierLabel, type TierCode } from './tiers';
import { useWatchRules } from './use-watch-rules';
import { ruleFor } from './watch-rule-match';

/** A folder whose photos were queued, with the album and size they were queued for. */
export interface PickedFolder {
  folder: string;
  albumId: string;
  albumName: string;
  tier: TierCode;
}

export interface KeepFolderOfferProps {
  account: string;
  picked: PickedFolder;
}

export function KeepFolderOffer({ account, picked }: KeepFolderOfferProps) {
  const rules = useWatchRules(account);
  const [bound, setBound] = useState(false);
  const [binding, setBinding] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);

  if (bound) {
    return (
      <div className="upload-banner upload-banner--success" role="status">
        <p>This folder is kept in sync with “{picked.albumName}”.</p>
        <Link href="/settings/upload" className="button">
          Manage watched folders
        </Link>
      </div>
    );
  }
  // Nothing is offered before the rules are read. Rules that cannot be read leave the offer
  // standing: the native side still refuses a rule it already has, and says why.
  if (rules.state.status === 'loading') return null;
  if (
    rules.state.status === 'ready' &&
    ruleFor(rules.state.data, picked.folder, picked.albumId) !== undefined
  ) {
    return null;
  }

  const bind = async () => {
    setBinding(true);
    setProblem(null);
    try {
      const rule = await watchRuleAdd(account, picked);
      rules.update((list) => [...list, rule]);
      setBound(true);
    } catch (error) {
      setProblem(errorText(error, 'Could not keep this folder in sync.'));
    } finally {
      setBinding(false);
    }
  };

  const size = picked.tier === 'original' ? 'original size' : tierLabel(picked.tier);
  return (
    <section className="upload-banner upload-offer" aria-labelledby="upload-offer-title">
      <div className="upload-offer__text">
        <p id="upload-offer-title">
          <strong>Keep this folder in sync?</strong>
        </p>
        <p className="upload-muted">
          New photos added to <span title={picked.folder}>{picked.folder}</span> later go up to “
          {picked.albumName}” by themselves, at {size}.
        </p>
      </div>
      <div className="upload-banner__actions">
        <button
          type="button"
          className="button button--primary"
          disabled={binding}
          onClick={() => void bind()}
        >
          {binding ? 'Keeping in sync…' : 'Keep this folder in sync'}
        </button>
      </div>
      {problem === null ? null : (
        <p className="upload-offer__problem" role="alert">
          {problem}
        </p>
      )}
    </section>
  );
}
