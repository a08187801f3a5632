// The watched folders of "/settings/upload": each folder kept in sync with an
// album, whether it is being watched, its sync report (with the CSV export),
// adding a folder, and stopping the sync (which deletes nothing, here or in
// the album).
import { useEffect, useState } from 'react';
import {
  EmptyState,
  errorText,
  Link,
  LoadingBlock,
  Modal,
  ResourceView,
  useProfile,
} from '../core';
import { isDesktopHost } from '../core/desktop/bridge';
import {
  chooseSavePath,
  watchReportExportCsv,
  watchRuleRemove,
  watchRulesList,
  type ReportOutcome,
  type WatchRule,
} from '../core/desktop/sync-commands';
import { AddWatchedFolderDialog } from './AddWatchedFolderDialog';
import { isTierCode, tierLabel } from './tiers';
import { useWatchReport, useWatchRules } from './use-watch-rules';

export const OUTCOME_LABELS: Readonly<Record<ReportOutcome, string>> = {
  uploaded: 'Uploaded',
  alreadyThere: 'Already there',
  skipped: 'Skipped',
  failed: 'Failed',
  waiting: 'Waiting',
};

const OUTCOME_ORDER: readonly ReportOutcome[] = [
  'uploaded',
  'alreadyThere',
  'skipped',
  'failed',
  'waiting',
];

export function WatchedFolders() {
  const { state } = useProfile();
  if (!isDesktopHost()) {
    return <p className="upload-muted">Keeping folders in sync needs the desktop app.</p>;
  }
  if (state.status !== 'ready') return <LoadingBlock rows={2} label="Loading watched folders" />;
  return <RuleList account={state.data.id} />;
}

/** A folder's disk may be unplugged or mounted again: its state is read again this often. */
const RULES_REFRESH_MS = 5000;

function RuleList({ account }: { account: string }) {
  const rules = useWatchRules(account);
  const { update } = rules;
  useEffect(() => {
    const timer = setInterval(() => {
      void watchRulesList(account).then(
        (fresh) => {
          update(() => fresh);
        },
        () => undefined,
      );
    }, RULES_REFRESH_MS);
    return () => {
      clearInterval(timer);
    };
  }, [account, update]);
  const [reportOf, setReportOf] = useState<WatchRule | null>(null);
  const [busy, setBusy] = useState<number | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);

  const stop = async (rule: WatchRule) => {
    setBusy(rule.id);
    setProblem(null);
    try {
      await watchRuleRemove(account, rule.id);
      rules.update((all) => all.filter((r) => r.id !== rule.id));
    } catch (error) {
      setProblem(errorText(error, 'Could not stop syncing that folder.'));
    } finally {
      setBusy(null);
    }
  };

  const addButton = (
    <button
      type="button"
      className="button button--primary"
      onClick={() => {
        setAdding(true);
      }}
    >
      Add a folder
    </button>
  );

  return (
    <>
      <ResourceView
        resource={rules}
        loading={<LoadingBlock rows={2} label="Loading watched folders" />}
        errorTitle="Could not load your watched folders"
      >
        {(list) =>
          list.length === 0 ? (
            <EmptyState
              title="No folder is kept in sync"
              description="Choose “Add a folder” to pick a folder, its album and its size: new photos in that folder go up by themselves. On the upload screen, “Keep a folder in sync” does the same for the album you upload to."
              action={addButton}
              secondaryAction={
                <Link href="/photos/upload" className="button">
                  Go to the upload screen
                </Link>
              }
            />
          ) : (
            <>
              <div className="watch-rules__add">{addButton}</div>
              <ul className="watch-rules">
                {list.map((rule) => (
                  <li key={rule.id} className="watch-rule">
                    <div className="watch-rule__main">
                      <span className="watch-rule__folder" title={rule.folder}>
                        {rule.folder}
                      </span>
                      <span className="upload-muted">
                        Into <strong>{rule.albumName || 'an album'}</strong> at{' '}
                        {isTierCode(rule.tier) ? tierLabel(rule.tier) : rule.tier}
                        {' · '}
                        {rule.watching ? 'Watching' : 'Not available'}
                      </span>
                      {rule.problem === null ? null : (
                        <span className="watch-rule__problem">{rule.problem}</span>
                      )}
                    </div>
                    <div className="watch-rule__actions">
                      <button
                        type="button"
                        className="button"
                        onClick={() => {
                          setReportOf(rule);
                        }}
                      >
                        Sync report
                      </button>
                      <button
                        type="button"
                        className="button"
                        disabled={busy === rule.id}
                        onClick={() => void stop(rule)}
                      >
                        {busy === rule.id ? 'Stopping…' : 'Stop syncing'}
                      </button>
                    </div>
                  </li>
                ))}
              </ul>
              <p className="upload-muted">
                Stopping deletes nothing: the folder and the photos already in the album stay.
              </p>
              {problem === null ? null : (
                <p className="watch-rule__problem" role="alert">
                  {problem}
                </p>
              )}
              {reportOf === null ? null : (
                <SyncReportDialog
                  account={account}
                  rule={reportOf}
                  onClose={() => {
                    setReportOf(null);
                  }}
                />
              )}
            </>
          )
        }
      </ResourceView>
      {adding ? (
        <AddWatchedFolderDialog
          account={account}
          rules={rules.state.status === 'ready' ? rules.state.data : []}
          onAdded={(rule) => {
            setAdding(false);
            rules.update((all) => [...all.filter((r) => r.id !== rule.id), rule]);
            // The watcher's own view of the new folder (watching, or why not).
            rules.reload();
          }}
          onClose={() => {
            setAdding(false);
          }}
        />
      ) : null}
    </>
  );
}

function csvName(rule: WatchRule): string {
  const base = rule.folder.split('/').filter(Boolean).pop() ?? 'folder';
  return `${base} sync report.csv`;
}

function SyncReportDialog({
  account,
  rule,
  onClose,
}: {
  account: string;
  rule: WatchRule;
  onClose: () => void;
}) {
  const report = useWatchReport(account, rule.id);
  const [exported, setExported] = useState<string | null>(null);
  const [exporting, setExporting] = useState(false);

  const exportCsv = async () => {
    setExporting(true);
    setExported(null);
    try {
      const path = await chooseSavePath('Save the sync report', csvName(rule));
      if (path === null) return;
      const written = await watchReportExportCsv(account, rule.id, path);
      setExported(`Saved ${String(written.rows)} rows to ${written.path}`);
    } catch (error) {
      setExported(errorText(error, 'Could not save the report.'));
    } finally {
      setExporting(false);
    }
  };

  return (
    <Modal label="Sync report" className="sync-report" onClose={onClose} closeOnBackdrop>
      <h2 className="settings-card__title">Sync report</h2>
      <p className="upload-muted" title={rule.folder}>
        {rule.folder} → {rule.albumName || 'an album'}
      </p>
      <ResourceView
        resource={report}
        loading={<LoadingBlock rows={3} label="Loading the report" />}
        errorTitle="Could not load the report"
      >
        {(data) => (
          <>
            <dl className="sync-report__counts">
              {OUTCOME_ORDER.map((outcome) => (
                <div key={outcome}>
                  <dt>{OUTCOME_LABELS[outcome]}</dt>
                  <dd>{data.counts[outcome]}</dd>
                </div>
              ))}
            </dl>
            {data.rows.length === 0 ? (
              <p className="upload-muted">No files in this folder yet.</p>
            ) : (
              <ul className="sync-report__rows">
                {data.rows.map((row) => (
                  <li
                    key={row.relPath}
                    className={`sync-report__row sync-report__row--${row.outcome}`}
                  >
                    <span className="sync-report__file" title={row.relPath}>
                      {row.relPath}
                    </span>
                    <span className="sync-report__outcome">{OUTCOME_LABELS[row.outcome]}</span>
                    {row.reason === '' ? null : (
                      <span className="sync-report__reason">{row.reason}</span>
                    )}
                  </li>
                ))}
              </ul>
            )}
          </>
        )}
      </ResourceView>
      {exported === null ? null : <p className="upload-muted">{exported}</p>}
      <div className="upload-banner__actions">
        <button
          type="button"
          className="button button--primary"
          disabled={exporting}
          onClick={() => void exportCsv()}
        >
          {exporting ? 'Saving…' : 'Export as CSV'}
        </button>
        <button type="button" className="button" onClick={onClose}>
          Close
        </button>
      </div>
    </Modal>
  );
}
