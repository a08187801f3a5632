// "Add a folder" of the watched folders: the album (one of the upload screen's
// destinations, or a new one made on the spot), the size (the device's stored
// choice first) and the folder (the native picker), then "Keep in sync".
import { useId, useState } from 'react';
import { LoadingBlock, ResourceView, useBusyAction } from '../core';
import { chooseFolder } from '../core/desktop/plugins';
import { watchRuleAdd, type WatchRule } from '../core/desktop/sync-commands';
import { CreateAlbumDialog } from '../screens/albums/CreateAlbumDialog';
import { DialogFrame } from '../screens/albums/DialogFrame';
import { readStoredTier, TIERS, type TierCode } from './tiers';
import { useUploadAlbumList } from './use-upload-album-list';
import type { UploadAlbum } from './use-upload-albums';
import { ruleFor } from './watch-rule-match';

export interface AddWatchedFolderDialogProps {
  account: string;
  /** The rules there are, so a folder already going to the chosen album is caught here. */
  rules: readonly WatchRule[];
  onAdded: (rule: WatchRule) => void;
  onClose: () => void;
}

export function AddWatchedFolderDialog({
  account,
  rules,
  onAdded,
  onClose,
}: AddWatchedFolderDialogProps) {
  const albums = useUploadAlbumList();
  const [albumId, setAlbumId] = useState('');
  const [creating, setCreating] = useState(false);
  const action = useBusyAction<'pick' | 'add'>();

  return (
    <>
      <DialogFrame
        title="Add a folder"
        subtitle="New photos in the folder go up to the album by themselves."
        closable={!action.isBusy}
        onClose={onClose}
      >
        <ResourceView
          resource={albums}
          loading={<LoadingBlock rows={3} label="Loading albums" />}
          errorTitle="Could not load your albums"
        >
          {(list) =>
            list.length === 0 ? (
              <div className="upload-empty">
                <p className="upload-empty__title">You have no albums yet</p>
                <p>Photos can only live in an album: create one, then choose a folder for it.</p>
                <button
                  type="button"
                  className="button button--primary"
                  onClick={() => {
                    setCreating(true);
                  }}
                >
                  New album
                </button>
              </div>
            ) : (
              <RuleForm
                account={account}
                rules={rules}
                albums={list}
                albumId={albumId}
                onAlbum={setAlbumId}
                onNewAlbum={() => {
                  setCreating(true);
                }}
                action={action}
                onAdded={onAdded}
                onClose={onClose}
              />
            )
          }
        </ResourceView>
      </DialogFrame>
      <CreateAlbumDialog
        isOpen={creating}
        onClose={() => {
          setCreating(false);
        }}
        onCreated={(album) => {
          albums.update((list) => [...list, album]);
          setAlbumId(album.id);
        }}
      />
    </>
  );
}

interface RuleFormProps {
  account: string;
  rules: readonly WatchRule[];
  albums: readonly UploadAlbum[];
  albumId: string;
  onAlbum: (id: string) => void;
  onNewAlbum: () => void;
  action: ReturnType<typeof useBusyAction<'pick' | 'add'>>;
  onAdded: (rule: WatchRule) => void;
  onClose: () => void;
}

function RuleForm({
  account,
  rules,
  albums,
  albumId,
  onAlbum,
  onNewAlbum,
  action,
  onAdded,
  onClose,
}: RuleFormProps) {
  const albumFieldId = useId();
  const tierFieldId = useId();
  const [tier, setTier] = useState<TierCode>(() => readStoredTier() ?? 'original');
  const [folder, setFolder] = useState<string | null>(null);
  const album = albums.find((a) => a.id === albumId);
  const existing =
    album === undefined || folder === null ? undefined : ruleFor(rules, folder, album.id);

  const pickFolder = () =>
    action.run('pick', 'Could not open the folder picker.', async () => {
      const picked = await chooseFolder();
      if (picked !== null) setFolder(picked);
    });

  const add = () =>
    action.run('add', 'Could not keep that folder in sync.', async () => {
      if (album === undefined || folder === null) return;
      onAdded(
        await watchRuleAdd(account, { folder, albumId: album.id, albumName: album.name, tier }),
      );
    });

  return (
    <form
      className="album-form"
      onSubmit={(event) => {
        event.preventDefault();
        void add();
      }}
    >
      <div className="album-field">
        <label className="album-field__label" htmlFor={albumFieldId}>
          Album
        </label>
        <select
          id={albumFieldId}
          className="input"
          value={albumId}
          disabled={action.isBusy}
          onChange={(event) => {
            onAlbum(event.target.value);
          }}
        >
          <option value="" disabled>
            Choose an album
          </option>
          {albums.map((a) => (
            <option key={a.id} value={a.id}>
              {a.name}
            </option>
          ))}
        </select>
        <button
          type="button"
          className="link-button watch-add__new"
          disabled={action.isBusy}
          onClick={onNewAlbum}
        >
          New album
        </button>
      </div>
      <div className="album-field">
        <label className="album-field__label" htmlFor={tierFieldId}>
          Upload size
        </label>
        <select
          id={tierFieldId}
          className="input"
          value={tier}
          disabled={action.isBusy}
          onChange={(event) => {
            const chosen = TIERS.find((t) => t.code === event.target.value);
            if (chosen !== undefined) setTier(chosen.code);
          }}
        >
          {TIERS.map((t) => (
            <option key={t.code} value={t.code}>
              {t.label}
            </option>
          ))}
        </select>
        <span className="album-field__note">Your originals stay where they are.</span>
      </div>
      <div className="album-field">
        <span className="album-field__label">Folder</span>
        <div className="watch-add__folder">
          <span className={folder === null ? 'upload-muted' : 'watch-add__path'}>
            {folder ?? 'No folder chosen yet'}
          </span>
          <button
            type="button"
            className="button"
            disabled={action.isBusy}
            onClick={() => void pickFolder()}
          >
            {action.busy === 'pick'
              ? 'Choosing…'
              : folder === null
                ? 'Choose a folder…'
                : 'Choose another folder…'}
          </button>
        </div>
      </div>
      {existing === undefined || album === undefined ? null : (
        <p className="upload-muted" role="status">
          This folder is already kept in sync with “{album.name}”.
        </p>
      )}
      {action.error === null ? null : (
        <p className="album-form__error" role="alert">
          {action.error}
        </p>
      )}
      <div className="album-modal__actions">
        <button type="button" className="button" disabled={action.isBusy} onClick={onClose}>
          Cancel
        </button>
        <button
          type="submit"
          className="button button--primary"
          disabled={
            action.isBusy || album === undefined || folder === null || existing !== undefined
          }
        >
          {action.busy === 'add' ? 'Keeping in sync…' : 'Keep in sync'}
        </button>
      </div>
    </form>
  );
}
