// "/photos/trash": what the caller deleted, until it is erased 30 days later:
// each photo or folder with when it goes, "Restore" and "Delete forever", and
// "Empty trash" for all of it. One action runs at a time.
import { useState } from 'react';
import {
  ConfirmDialog,
  EmptyState,
  errorText,
  formatBytes,
  getServiceApi,
  isAuthError,
  LoadingBlock,
  localDateTime,
  PageHeader,
  ResourceView,
  showToast,
  timeAgo,
  useGoToLogin,
  useNow,
} from '../../core';
import { PhotoMarks } from './photo-icons';
import { useTrash, type TrashContents } from './use-trash';
import './library.css';

export function TrashPage() {
  const trash = useTrash();
  return (
    <div className="library-page">
      <ResourceView
        resource={trash}
        loading={<LoadingBlock rows={4} label="Loading the trash" />}
        errorTitle="Could not load the trash"
      >
        {(contents) => (
          <TrashList
            contents={contents}
            onGone={(id) => {
              trash.update((now) => ({
                files: now.files.filter((f) => f.id !== id),
                folders: now.folders.filter((f) => f.id !== id),
              }));
            }}
            onEmptied={() => {
              trash.update(() => ({ files: [], folders: [] }));
            }}
          />
        )}
      </ResourceView>
    </div>
  );
}

interface Entry {
  id: string;
  kind: 'file' | 'folder';
  name: string;
  detail: string;
  deletedAt: string | undefined;
  purgeAt: string;
}

function entriesOf(contents: TrashContents): Entry[] {
  return [
    ...contents.folders.map((f): Entry => ({
      id: f.id,
      kind: 'folder',
      name: f.name,
      detail: 'Folder',
      deletedAt: f.deletedAt,
      purgeAt: f.purgeAt,
    })),
    ...contents.files.map((f): Entry => ({
      id: f.id,
      kind: 'file',
      name: f.name === '' ? 'Photo' : f.name,
      detail: formatBytes(f.sizeBytes),
      deletedAt: f.deletedAt,
      purgeAt: f.purgeAt,
    })),
  ];
}

type Confirming = { kind: 'erase'; entry: Entry } | { kind: 'empty' } | null;

function TrashList({
  contents,
  onGone,
  onEmptied,
}: {
  contents: TrashContents;
  onGone: (id: string) => void;
  onEmptied: () => void;
}) {
  const [busy, setBusy] = useState(false);
  const [confirming, setConfirming] = useState<Confirming>(null);
  const now = useNow();
  const goToLogin = useGoToLogin();
  const entries = entriesOf(contents);

  const run = async (work: () => Promise<void>, failure: string) => {
    if (busy) return;
    setBusy(true);
    try {
      await work();
    } catch (error) {
      if (isAuthError(error)) goToLogin();
      else showToast('error', errorText(error, failure));
    } finally {
      setBusy(false);
    }
  };

  const restore = (entry: Entry) =>
    run(async () => {
      const api = getServiceApi();
      await (entry.kind === 'file' ? api.files.restore(entry.id) : api.folders.restore(entry.id));
      onGone(entry.id);
      showToast('success', `Restored "${entry.name}"`);
    }, 'Could not restore it');

  const erase = (entry: Entry) =>
    run(async () => {
      const api = getServiceApi();
      await (entry.kind === 'file'
        ? api.files.permanentDelete(entry.id)
        : api.folders.permanentDelete(entry.id));
      onGone(entry.id);
      showToast('success', `Deleted "${entry.name}" permanently`);
    }, 'Could not delete it');

  const empty = () =>
    run(async () => {
      await getServiceApi().trash.empty();
      onEmptied();
      showToast('success', 'Trash emptied');
    }, 'Could not empty the trash');

  return (
    <>
      <PageHeader
        title="Trash"
        subtitle="Deleted photos stay here for 30 days, then they are erased."
        backHref="/photos/all"
        backLabel="All images"
        actions={
          entries.length === 0 ? undefined : (
            <button
              type="button"
              className="button button--danger"
              disabled={busy}
              onClick={() => {
                setConfirming({ kind: 'empty' });
              }}
            >
              <PhotoMarks.trash size={16} />
              Empty trash
            </button>
          )
        }
      />
      {entries.length === 0 ? (
        <EmptyState
          icon={<PhotoMarks.trash size={32} />}
          title="Trash is empty"
          description="Photos you delete stay here for 30 days before they are erased."
        />
      ) : (
        <ul className="trash-list">
          {entries.map((entry) => (
            <li key={entry.id} className="card trash-list__row">
              <span className="trash-list__mark" aria-hidden="true">
                {entry.kind === 'folder' ? <PhotoMarks.folder /> : <PhotoMarks.image />}
              </span>
              <span className="trash-list__text">
                <span className="trash-list__name" title={entry.name}>
                  {entry.name}
                </span>
                <span className="trash-list__meta">
                  {entry.detail}
                  {entry.deletedAt === undefined
                    ? ''
                    : ` · deleted ${timeAgo(entry.deletedAt, now, 'date')}`}
                </span>
                <span className="trash-list__meta">{`Erased ${localDateTime(entry.purgeAt)}`}</span>
              </span>
              <span className="trash-list__actions">
                <button
                  type="button"
                  className="button"
                  disabled={busy}
                  onClick={() => void restore(entry)}
                >
                  Restore
                </button>
                <button
                  type="button"
                  className="button button--danger"
                  disabled={busy}
                  onClick={() => {
                    setConfirming({ kind: 'erase', entry });
                  }}
                >
                  Delete forever
                </button>
              </span>
            </li>
          ))}
        </ul>
      )}
      <ConfirmDialog
        isOpen={confirming?.kind === 'erase'}
        title="Delete permanently?"
        message={
          confirming?.kind === 'erase'
            ? `"${confirming.entry.name}" is erased and cannot be restored.`
            : undefined
        }
        confirmLabel="Delete forever"
        destructive
        onConfirm={() => {
          if (confirming?.kind === 'erase') void erase(confirming.entry);
          setConfirming(null);
        }}
        onCancel={() => {
          setConfirming(null);
        }}
      />
      <ConfirmDialog
        isOpen={confirming?.kind === 'empty'}
        title="Empty the trash?"
        message="Everything in it is erased for good. This cannot be undone."
        confirmLabel="Empty trash"
        destructive
        onConfirm={() => {
          setConfirming(null);
          void empty();
        }}
        onCancel={() => {
          setConfirming(null);
        }}
      />
    </>
  );
}
