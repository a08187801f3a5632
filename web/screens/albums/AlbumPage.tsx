// "/photos/albums/:id": one album behind its PIN lock, with its photo grid,
// the viewer, selection and removal, and the album's own actions (rename,
// tags, settings, members, PIN, delete or leave, and adding photos).
import { useCallback, useEffect, useMemo, useState } from 'react';
import {
  albumPinHeaders,
  ConfirmDialog,
  errorText,
  getServiceApi,
  Icons,
  Link,
  PromptDialog,
  useNavigation,
  useProfile,
  useRouteParams,
} from '../../core';
import type { FileRecord } from '../library/file-record';
import { PhotoMarks } from '../library/photo-icons';
import { PhotoViewer } from '../library/PhotoViewer';
import { startDownload } from '../library/start-download';
import { permissionsFrom } from './album-permissions';
import type { AlbumRecord } from './album-record';
import { ALBUM_SORTS, albumSortLabel, DEFAULT_ALBUM_SORT, type AlbumSort } from './album-sort';
import { AddPhotosDialog } from './AddPhotosDialog';
import { AlbumPhotoCard } from './AlbumPhotoCard';
import { AlbumSettingsDialog } from './AlbumSettingsDialog';
import { LockScreen } from './LockScreen';
import { MembersDialog } from './MembersDialog';
import { MenuButton, type MenuEntry } from './MenuButton';
import { PinDialog } from './PinDialog';
import { TagsDialog } from './TagsDialog';
import { useAlbum } from './use-album';
import { ShareAlbumDialog } from '../shares/ShareAlbumDialog';
import '../library/library.css';
import './albums.css';

type Dialog =
  | 'rename'
  | 'tags'
  | 'settings'
  | 'members'
  | 'pin'
  | 'delete'
  | 'leave'
  | 'remove-selected'
  | 'add-photos'
  | 'share';

const photosText = (n: number) => `${String(n)} ${n === 1 ? 'photo' : 'photos'}`;

export function AlbumPage() {
  const albumId = useRouteParams().id ?? '';
  return <AlbumScreen key={albumId} albumId={albumId} />;
}

function AlbumScreen({ albumId }: { albumId: string }) {
  const nav = useNavigation();
  const profile = useProfile();
  const myId = profile.state.status === 'ready' ? profile.state.data.id : null;
  const [sort, setSort] = useState<AlbumSort>(DEFAULT_ALBUM_SORT);
  const album = useAlbum(albumId, sort);
  const { view, pin, thumbnails } = album;
  const [dialog, setDialog] = useState<Dialog | null>(null);
  const [viewing, setViewing] = useState<number | null>(null);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [success, setSuccess] = useState<string | null>(null);
  const [danger, setDanger] = useState<string | null>(null);

  const ready = view.status === 'ready' ? view : null;
  const can = permissionsFrom(ready?.settings ?? null);
  const files = useMemo(() => ready?.files ?? [], [ready]);

  const say = useCallback((text: string) => {
    setDanger(null);
    setSuccess(text);
  }, []);
  const fail = useCallback((text: string) => {
    setSuccess(null);
    setDanger(text);
  }, []);

  const takeOut = useCallback(
    (ids: readonly string[]) => {
      const gone = new Set(ids);
      album.edit((now) => ({
        files: now.files.filter((f) => !gone.has(f.id)),
        album: {
          ...now.album,
          photoCount: Math.max(0, (now.album.photoCount ?? now.files.length) - ids.length),
          coverFileId:
            now.album.coverFileId !== null && gone.has(now.album.coverFileId)
              ? null
              : now.album.coverFileId,
        },
      }));
      setSelected((now) => new Set([...now].filter((id) => !gone.has(id))));
    },
    [album],
  );

  const download = useCallback(
    (file: FileRecord) => {
      getServiceApi()
        .files.downloadUrl<{ downloadUrl: string; name?: string }>(file.id, albumPinHeaders(pin))
        .then(
          (answer) => {
            startDownload(
              answer.downloadUrl,
              answer.name !== undefined && answer.name !== '' ? answer.name : file.name,
            );
          },
          (thrown: unknown) => {
            fail(errorText(thrown, 'Download failed'));
          },
        );
    },
    [pin, fail],
  );

  // A single removal asks too: the card's control sits where a tap meant for the photo lands.
  const [removing, setRemoving] = useState<FileRecord | null>(null);
  const askRemoveOne = useCallback((file: FileRecord) => {
    setRemoving(file);
  }, []);

  const removeOne = useCallback(
    (file: FileRecord) => {
      setRemoving(null);
      getServiceApi()
        .files.update(file.id, { albumId: null }, albumPinHeaders(pin))
        .then(
          () => {
            takeOut([file.id]);
            say('Removed 1 photo');
          },
          (thrown: unknown) => {
            fail(errorText(thrown, 'Remove failed'));
          },
        );
    },
    [pin, takeOut, say, fail],
  );

  const setCover = useCallback(
    (file: FileRecord) => {
      getServiceApi()
        .albums.update<AlbumRecord>(albumId, { coverFileId: file.id }, albumPinHeaders(pin))
        .then(
          (updated) => {
            album.edit((now) => ({ album: { ...now.album, coverFileId: updated.coverFileId } }));
            say('Cover set');
          },
          (thrown: unknown) => {
            fail(errorText(thrown, 'Could not set the cover'));
          },
        );
    },
    [albumId, pin, album, say, fail],
  );

  const toggle = useCallback((id: string) => {
    setSelected((now) => {
      const next = new Set(now);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  }, []);

  const open = useCallback((index: number) => {
    setViewing(index);
  }, []);

  const signedOut = view.status === 'error' && view.signedOut;
  useEffect(() => {
    if (signedOut) nav.replace('/login');
  }, [signedOut, nav]);

  if (view.status === 'locked') {
    return <LockScreen name={view.name} onUnlock={album.unlock} />;
  }

  if (view.status === 'error') {
    return (
      <div className="album-page">
        <div className="banner banner--danger" role="alert">
          <span>{view.message}</span>
          <button type="button" className="button" onClick={album.reload}>
            Retry
          </button>
        </div>
        <Link href="/photos/albums">Back to albums</Link>
      </div>
    );
  }

  if (ready === null) {
    return (
      <div className="album-page">
        <div className="photo-grid" aria-busy="true" aria-label="Loading photos">
          {Array.from({ length: 12 }, (_, i) => (
            <div key={i} className="photo-tile photo-tile--placeholder" />
          ))}
        </div>
      </div>
    );
  }

  const info = ready.album;

  const actions: MenuEntry[] = [];
  if (can.canEditMeta) {
    actions.push(
      {
        label: 'Rename',
        onSelect: () => {
          setDialog('rename');
        },
      },
      {
        label: 'Tags',
        onSelect: () => {
          setDialog('tags');
        },
      },
    );
  }
  if (can.isOwner) {
    actions.push(
      {
        label: 'Album settings',
        onSelect: () => {
          setDialog('settings');
        },
      },
      {
        label: 'Members',
        onSelect: () => {
          setDialog('members');
        },
      },
      {
        label: info.pinRequired ? 'Change PIN' : 'Set PIN',
        onSelect: () => {
          setDialog('pin');
        },
      },
      {
        label: 'Delete album',
        danger: true,
        onSelect: () => {
          setDialog('delete');
        },
      },
    );
  } else if (can.isMember) {
    actions.push({
      // Members see who else is in the album (the dialog's own view for them, with its "Leave").
      label: 'Members',
      onSelect: () => {
        setDialog('members');
      },
    });
    actions.push({
      label: 'Leave album',
      danger: true,
      onSelect: () => {
        setDialog('leave');
      },
    });
  }

  const rename = async (typed: string) => {
    setDialog(null);
    const name = typed.trim();
    if (name === '' || name === info.name) return;
    try {
      const updated = await getServiceApi().albums.update<AlbumRecord>(
        albumId,
        { name },
        albumPinHeaders(pin),
      );
      album.edit((now) => ({ album: { ...now.album, ...updated, name } }));
      say('Album renamed');
    } catch (thrown) {
      fail(errorText(thrown, 'Rename failed'));
    }
  };

  const deleteAlbum = async () => {
    setDialog(null);
    try {
      await getServiceApi().albums.delete(albumId);
      nav.push('/photos/albums');
    } catch (thrown) {
      fail(errorText(thrown, 'Delete failed'));
    }
  };

  const leave = async () => {
    setDialog(null);
    try {
      await getServiceApi().albums.leave(albumId);
      nav.push('/photos/albums');
    } catch (thrown) {
      fail(errorText(thrown, 'Could not leave the album'));
    }
  };

  const removeSelected = async () => {
    setDialog(null);
    const ids = [...selected];
    try {
      await getServiceApi().albums.removeFiles(albumId, ids);
      takeOut(ids);
      say(`Removed ${photosText(ids.length)}`);
    } catch (thrown) {
      fail(errorText(thrown, 'Remove failed'));
    }
  };

  const allSelected = files.length > 0 && files.every((f) => selected.has(f.id));
  // Delete is offered on the owner's own photos: the service lets only a
  // photo's uploader delete it; other people's photos the owner removes from
  // the album instead.
  const viewed = viewing === null ? undefined : files[viewing];
  const canDeleteViewed =
    can.canManage &&
    viewed !== undefined &&
    (viewed.ownerId === undefined || (myId !== null && viewed.ownerId === myId));

  return (
    <div className="album-page">
      <header className="page-header">
        <div className="page-header__text">
          <Link href="/photos/albums" className="page-header__back">
            <Icons.arrowLeft size={16} />
            <span>Back</span>
          </Link>
          <h1 className="page-header__title album-title">
            {info.name}
            {info.pinRequired ? (
              <span className="album-title__lock" title="PIN protected">
                <PhotoMarks.lock
                  size={18}
                  aria-label="PIN protected"
                  role="img"
                  aria-hidden={false}
                />
              </span>
            ) : null}
          </h1>
          {(info.tags ?? []).length > 0 ? (
            <div className="album-tags">
              {(info.tags ?? []).map((tag) => (
                <span key={tag} className="album-badge">
                  {tag}
                </span>
              ))}
            </div>
          ) : null}
        </div>
        <div className="page-header__actions">
          {can.canUpload ? (
            <button
              type="button"
              className="button button--primary"
              onClick={() => {
                setDialog('add-photos');
              }}
            >
              <Icons.upload size={16} />
              Add photos
            </button>
          ) : null}
          {can.canReshare ? (
            <button
              type="button"
              className="button"
              onClick={() => {
                setDialog('share');
              }}
            >
              <Icons.shared size={16} />
              Share
            </button>
          ) : null}
          {actions.length > 0 ? (
            <MenuButton label="Album actions" className="button" entries={actions} align="right">
              <PhotoMarks.more />
            </MenuButton>
          ) : null}
        </div>
      </header>

      {success === null ? null : (
        <div className="banner banner--success" role="status">
          <span>{success}</span>
          <button
            type="button"
            className="icon-button"
            aria-label="Dismiss"
            onClick={() => {
              setSuccess(null);
            }}
          >
            <Icons.close size={16} />
          </button>
        </div>
      )}
      {danger === null && album.moreError === null ? null : (
        <div className="banner banner--danger" role="alert">
          <span>{danger ?? album.moreError}</span>
          <button
            type="button"
            className="icon-button"
            aria-label="Dismiss"
            onClick={() => {
              setDanger(null);
              album.dismissMoreError();
            }}
          >
            <Icons.close size={16} />
          </button>
        </div>
      )}

      {can.isOwner && files.length > 0 ? (
        <div className="albums-toolbar">
          <span>
            {selected.size > 0
              ? `${String(selected.size)} selected`
              : // The album's own count: the grid holds only the pages loaded so far.
                photosText(Math.max(info.photoCount ?? 0, files.length))}
          </span>
          <button
            type="button"
            className="button"
            onClick={() => {
              setSelected(allSelected ? new Set() : new Set(files.map((f) => f.id)));
            }}
          >
            Select all
          </button>
          {selected.size > 0 ? (
            <>
              <button
                type="button"
                className="button"
                onClick={() => {
                  setSelected(new Set());
                }}
              >
                Clear
              </button>
              <button
                type="button"
                className="button button--danger"
                onClick={() => {
                  setDialog('remove-selected');
                }}
              >
                Remove from album
              </button>
            </>
          ) : null}
        </div>
      ) : null}

      {files.length === 0 ? null : (
        <div className="album-sort">
          <MenuButton
            label={`Sort by: ${albumSortLabel(sort)}`}
            entries={ALBUM_SORTS.map((option) => ({
              label: option.label,
              checked: option.key === sort,
              onSelect: () => {
                setSort(option.key);
              },
            }))}
          />
        </div>
      )}

      {files.length === 0 ? (
        <div className="empty-state">
          <p className="empty-state__title">No photos in this album yet</p>
          <p className="empty-state__description">Upload photos to this album to see them here.</p>
        </div>
      ) : (
        <div className="album-grid">
          {files.map((file, index) => (
            <AlbumPhotoCard
              key={file.id}
              file={file}
              index={index}
              url={thumbnails.get(file.id)}
              isCover={info.coverFileId === file.id}
              selectable={can.isOwner}
              selected={selected.has(file.id)}
              canDownload={can.canDownload}
              canRemove={can.canManage}
              canSetCover={can.canEditMeta}
              onOpen={open}
              onToggle={toggle}
              onDownload={download}
              onRemove={askRemoveOne}
              onSetCover={setCover}
            />
          ))}
        </div>
      )}

      {ready.cursor === null ? null : (
        <div className="library-more">
          <button
            type="button"
            className="button"
            disabled={album.loadingMore}
            onClick={album.loadMore}
          >
            {album.loadingMore ? 'Loading…' : 'Load more'}
          </button>
        </div>
      )}

      {viewing !== null && files.length > 0 ? (
        <PhotoViewer
          items={files}
          index={viewing}
          onIndexChange={setViewing}
          onClose={() => {
            setViewing(null);
          }}
          onFavoriteChange={(id, isFavorite) => {
            album.edit((now) => ({
              files: now.files.map((f) => (f.id === id ? { ...f, isFavorite } : f)),
            }));
          }}
          onRemoved={(id) => {
            takeOut([id]);
          }}
          allowDownload={can.canDownload}
          allowDelete={canDeleteViewed}
          deleteMode="trash"
          albumPin={pin}
          coverId={info.coverFileId}
          onSetCover={
            can.canEditMeta
              ? (id) => {
                  const file = files.find((f) => f.id === id);
                  if (file !== undefined) setCover(file);
                }
              : undefined
          }
        />
      ) : null}

      <PromptDialog
        isOpen={dialog === 'rename'}
        title="Rename album"
        defaultValue={info.name}
        confirmLabel="Rename"
        onConfirm={(value) => void rename(value)}
        onCancel={() => {
          setDialog(null);
        }}
      />
      <ConfirmDialog
        isOpen={dialog === 'delete'}
        title="Delete album"
        message={`Delete "${info.name}"? Photos will not be deleted.`}
        confirmLabel="Delete"
        destructive
        onConfirm={() => void deleteAlbum()}
        onCancel={() => {
          setDialog(null);
        }}
      />
      <ConfirmDialog
        isOpen={dialog === 'leave'}
        title="Leave album"
        message={`Leave "${info.name}"? You will lose access to its photos.`}
        confirmLabel="Leave"
        destructive
        onConfirm={() => void leave()}
        onCancel={() => {
          setDialog(null);
        }}
      />
      <ConfirmDialog
        isOpen={dialog === 'remove-selected'}
        title={`Remove ${photosText(selected.size)} from this album?`}
        message="They move back to your library and stay there. Nothing is deleted. You can add them to an album again at any time."
        confirmLabel="Remove from album"
        destructive
        onConfirm={() => void removeSelected()}
        onCancel={() => {
          setDialog(null);
        }}
      />
      <ConfirmDialog
        isOpen={removing !== null}
        title={`Remove ${removing === null || removing.name === '' ? 'this photo' : removing.name} from this album?`}
        message="It moves back to your library and stays there. Nothing is deleted."
        confirmLabel="Remove from album"
        destructive
        onConfirm={() => {
          if (removing !== null) removeOne(removing);
        }}
        onCancel={() => {
          setRemoving(null);
        }}
      />
      {dialog === 'tags' ? (
        <TagsDialog
          album={info}
          albumPin={pin}
          onClose={() => {
            setDialog(null);
          }}
          onSaved={(updated) => {
            album.edit(() => ({ album: updated }));
            say('Tags updated');
          }}
        />
      ) : null}
      {dialog === 'pin' ? (
        <PinDialog
          album={info}
          onClose={() => {
            setDialog(null);
          }}
          onDone={(updated, message) => {
            album.edit(() => ({ album: updated }));
            say(message);
          }}
        />
      ) : null}
      {dialog === 'settings' ? (
        <AlbumSettingsDialog
          albumId={albumId}
          albumPin={pin}
          onClose={() => {
            setDialog(null);
          }}
          onSaved={(settings) => {
            album.edit(() => ({ settings }));
            say('Album settings saved');
          }}
        />
      ) : null}
      {dialog === 'members' ? (
        <MembersDialog
          albumId={albumId}
          albumPin={pin}
          isOwner={can.isOwner}
          onClose={() => {
            setDialog(null);
          }}
          onNotice={say}
          onLeft={() => {
            nav.push('/photos/albums');
          }}
        />
      ) : null}
      <AddPhotosDialog
        isOpen={dialog === 'add-photos'}
        albumId={albumId}
        albumName={info.name}
        albumPin={pin}
        onClose={() => {
          setDialog(null);
          // The first upload already reloaded the grid; the rest arrived after it.
          album.reload();
        }}
        onFirstUploaded={album.reload}
      />
      <ShareAlbumDialog
        isOpen={dialog === 'share'}
        albumId={albumId}
        albumName={info.name}
        onClose={() => {
          setDialog(null);
        }}
      />
    </div>
  );
}
