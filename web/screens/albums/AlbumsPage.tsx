// "/photos/albums": the caller's albums with search, layout, favourites,
// visibility, sort and tag filters, selection with bulk delete, card menus
// and their dialogs, and "New album".
import { useCallback, useEffect, useMemo, useState } from 'react';
import {
  ConfirmDialog,
  EmptyState,
  errorText,
  getServiceApi,
  Icons,
  Link,
  onWindowEvent,
  PageHeader,
  PhotoGridSkeleton,
  PromptDialog,
  SearchBox,
  showToast,
  useLoginOnAuthError,
  useNavigation,
  useQueryParams,
  WINDOW_EVENTS,
} from '../../core';
import { PhotoMarks } from '../library/photo-icons';
import {
  albumMatches,
  DEFAULT_SORT,
  filtersActive,
  NO_FILTERS,
  SORT_OPTIONS,
  sortLabel,
  type AlbumFilters,
  type SortKey,
} from './album-filter';
import type { AlbumRecord } from './album-record';
import { AlbumCard } from './AlbumCard';
import { AlbumSettingsDialog } from './AlbumSettingsDialog';
import { CreateAlbumDialog } from './CreateAlbumDialog';
import { MenuButton, type MenuEntry } from './MenuButton';
import { useAlbumList } from './use-album-list';
import '../library/library.css';
import './albums.css';

type Dialog =
  | { kind: 'rename'; album: AlbumRecord }
  | { kind: 'description'; album: AlbumRecord }
  | { kind: 'delete'; album: AlbumRecord }
  | { kind: 'leave'; album: AlbumRecord }
  | { kind: 'settings'; album: AlbumRecord }
  | { kind: 'bulk-delete'; ids: string[] };

// Deleting an album keeps its photos (they go back to the library), so the
// confirmations say so.
const VISIBILITY_LABEL = { all: 'All', private: 'Private', public: 'Public' } as const;

const plural = (n: number, one: string, many: string) => `${String(n)} ${n === 1 ? one : many}`;

export function AlbumsPage() {
  const nav = useNavigation();
  const query = useQueryParams();
  const [sort, setSort] = useState<SortKey>(DEFAULT_SORT);
  const { albums, tags, myId, reloadTags } = useAlbumList(sort);
  useLoginOnAuthError(albums.state);
  const [filters, setFilters] = useState<AlbumFilters>(NO_FILTERS);
  const [layout, setLayout] = useState<'grid' | 'list'>('grid');
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [creating, setCreating] = useState(false);
  const [dialog, setDialog] = useState<Dialog | null>(null);
  const [banner, setBanner] = useState<string | null>(null);

  // "?new=1" opens the dialog once, then leaves the address.
  const wantsNew = query.get('new') === '1';
  const [seenNew, setSeenNew] = useState(false);
  if (wantsNew !== seenNew) {
    setSeenNew(wantsNew);
    if (wantsNew) setCreating(true);
  }
  useEffect(() => {
    if (wantsNew) nav.replace('/photos/albums');
  }, [wantsNew, nav]);

  useEffect(
    () =>
      onWindowEvent(WINDOW_EVENTS.newAlbum, () => {
        setCreating(true);
      }),
    [],
  );

  const reload = useCallback(() => {
    albums.reload();
    reloadTags();
  }, [albums, reloadTags]);

  const loaded = albums.state.status === 'ready' ? albums.state.data : null;
  const shown = useMemo(
    () => (loaded ?? []).filter((album) => albumMatches(album, filters)),
    [loaded, filters],
  );
  const active = filtersActive(filters);
  const allShownSelected = shown.length > 0 && shown.every((a) => selected.has(a.id));

  const toggleSelect = useCallback((id: string) => {
    setSelected((now) => {
      const next = new Set(now);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  }, []);

  const toggleFavorite = useCallback(
    (album: AlbumRecord) => {
      const flip = (to: boolean) => {
        albums.update((list) =>
          list.map((a) => (a.id === album.id ? { ...a, isFavorite: to } : a)),
        );
      };
      flip(!album.isFavorite);
      getServiceApi()
        .albums.update(album.id, { isFavorite: !album.isFavorite })
        .catch((thrown: unknown) => {
          flip(album.isFavorite);
          setBanner(errorText(thrown, 'Favorite update failed'));
        });
    },
    [albums],
  );

  const patchAlbum = async (id: string, body: object, failure: string) => {
    try {
      await getServiceApi().albums.update(id, body);
      reload();
    } catch (thrown) {
      showToast('error', errorText(thrown, failure));
    }
  };

  const menuFor = (album: AlbumRecord): MenuEntry[] => {
    // A member changes nothing of someone else's album from here: the album screen offers what
    // their role allows (an editor's rename and tags); here they may only leave.
    if (myId === null || album.ownerId !== myId) {
      return [
        {
          label: 'Leave album',
          danger: true,
          onSelect: () => {
            setDialog({ kind: 'leave', album });
          },
        },
      ];
    }
    return [
      {
        label: 'Rename',
        onSelect: () => {
          setDialog({ kind: 'rename', album });
        },
      },
      {
        label:
          album.description === null || album.description === ''
            ? 'Add description'
            : 'Edit description',
        onSelect: () => {
          setDialog({ kind: 'description', album });
        },
      },
      {
        label: album.visibility === 'public' ? 'Make private' : 'Make public',
        onSelect: () => {
          void patchAlbum(
            album.id,
            { visibility: album.visibility === 'public' ? 'private' : 'public' },
            'Visibility update failed',
          );
        },
      },
      {
        label: 'Album settings',
        onSelect: () => {
          setDialog({ kind: 'settings', album });
        },
      },
      {
        label: 'Delete',
        danger: true,
        onSelect: () => {
          setDialog({ kind: 'delete', album });
        },
      },
    ];
  };

  const leaveOne = async (album: AlbumRecord) => {
    setDialog(null);
    try {
      await getServiceApi().albums.leave(album.id);
      showToast('success', 'You left the album');
      reload();
    } catch (thrown) {
      showToast('error', errorText(thrown, 'Could not leave the album'));
    }
  };

  const deleteOne = async (album: AlbumRecord) => {
    setDialog(null);
    try {
      await getServiceApi().albums.delete(album.id);
      showToast('success', 'Album deleted');
      reload();
    } catch (thrown) {
      showToast('error', errorText(thrown, 'Delete failed'));
    }
  };

  const deleteMany = async (ids: string[]) => {
    setDialog(null);
    let deleted = 0;
    for (const id of ids) {
      try {
        await getServiceApi().albums.delete(id);
        deleted += 1;
      } catch {
        // Counted below.
      }
    }
    setSelected(new Set());
    reload();
    if (deleted === ids.length)
      showToast('success', plural(deleted, 'album deleted', 'albums deleted'));
    else showToast('error', `Deleted ${String(deleted)} of ${String(ids.length)} albums`);
  };

  return (
    <div className="albums-page">
      <PageHeader
        title="Albums"
        subtitle="Organize your memories into albums"
        actions={
          <>
            <Link href="/photos/upload" className="button">
              <Icons.upload size={16} />
              Upload
            </Link>
            <button
              type="button"
              className="button button--primary"
              onClick={() => {
                setCreating(true);
              }}
            >
              <Icons.plus size={16} />
              New album
            </button>
          </>
        }
      />

      <div className="albums-controls">
        <SearchBox
          value={filters.search}
          onChange={(search) => {
            setFilters((f) => ({ ...f, search }));
          }}
          onSubmit={(search) => {
            setFilters((f) => ({ ...f, search }));
          }}
          placeholder="Search albums"
          ariaLabel="Search albums"
        />
        <button
          type="button"
          className="album-chip"
          onClick={() => {
            setLayout((l) => (l === 'grid' ? 'list' : 'grid'));
          }}
        >
          {layout === 'grid' ? 'View: Grid' : 'View: List'}
        </button>
        <button
          type="button"
          className="album-chip"
          aria-pressed={filters.favoritesOnly}
          onClick={() => {
            setFilters((f) => ({ ...f, favoritesOnly: !f.favoritesOnly }));
          }}
        >
          <PhotoMarks.heart size={14} />
          Favorites
        </button>
        <MenuButton
          label={`Visibility: ${VISIBILITY_LABEL[filters.visibility]}`}
          entries={(['all', 'private', 'public'] as const).map((v) => ({
            label: VISIBILITY_LABEL[v],
            checked: filters.visibility === v,
            onSelect: () => {
              setFilters((f) => ({ ...f, visibility: v }));
            },
          }))}
        />
        <MenuButton
          label={`Sort by: ${sortLabel(sort)}`}
          entries={SORT_OPTIONS.map((option) => ({
            label: option.label,
            checked: option.key === sort,
            onSelect: () => {
              setSort(option.key);
            },
          }))}
        />
        {active ? (
          <button
            type="button"
            className="album-chip"
            onClick={() => {
              setFilters(NO_FILTERS);
            }}
          >
            Clear filters
          </button>
        ) : null}
      </div>

      {tags.length > 0 ? (
        <div className="albums-tags" aria-label="Tags">
          {filters.tag === null ? null : (
            <button
              type="button"
              className="album-chip"
              onClick={() => {
                setFilters((f) => ({ ...f, tag: null }));
              }}
            >
              All tags
            </button>
          )}
          {tags.map((tag) => (
            <button
              key={tag.name}
              type="button"
              className="album-chip"
              aria-pressed={filters.tag === tag.name}
              onClick={() => {
                setFilters((f) => ({ ...f, tag: f.tag === tag.name ? null : tag.name }));
              }}
            >
              {`${tag.name} (${String(tag.count)})`}
            </button>
          ))}
        </div>
      ) : null}

      {albums.state.status === 'error' ? (
        <div className="banner banner--danger" role="alert">
          <span>{errorText(albums.state.error, 'Failed to load albums')}</span>
          <button type="button" className="button" onClick={reload}>
            Retry
          </button>
        </div>
      ) : null}
      {banner === null ? null : (
        <div className="banner banner--danger" role="alert">
          <span>{banner}</span>
          <button
            type="button"
            className="icon-button"
            aria-label="Dismiss"
            onClick={() => {
              setBanner(null);
            }}
          >
            <Icons.close size={16} />
          </button>
        </div>
      )}

      {loaded === null ? (
        albums.state.status === 'loading' ? (
          <PhotoGridSkeleton count={12} variant="albums" />
        ) : null
      ) : shown.length === 0 ? (
        active ? (
          <EmptyState
            title="No albums match your search"
            description="Try a different keyword or clear your filters."
            action={
              <button
                type="button"
                className="button"
                onClick={() => {
                  setFilters(NO_FILTERS);
                }}
              >
                Clear filters
              </button>
            }
          />
        ) : (
          <EmptyState
            icon={<Icons.albums size={32} />}
            title="No albums yet"
            description="Create your first album to get started."
            action={
              <button
                type="button"
                className="button button--primary"
                onClick={() => {
                  setCreating(true);
                }}
              >
                Create album
              </button>
            }
          />
        )
      ) : (
        <>
          <div className="albums-toolbar">
            <label>
              <input
                type="checkbox"
                checked={allShownSelected}
                onChange={() => {
                  setSelected(allShownSelected ? new Set() : new Set(shown.map((a) => a.id)));
                }}
              />
              Select all
            </label>
            {selected.size > 0 ? (
              <>
                <span>{`${String(selected.size)} selected`}</span>
                <button
                  type="button"
                  className="button button--danger"
                  onClick={() => {
                    setDialog({ kind: 'bulk-delete', ids: [...selected] });
                  }}
                >
                  Delete
                </button>
                <button
                  type="button"
                  className="button"
                  onClick={() => {
                    setSelected(new Set());
                  }}
                >
                  Clear selection
                </button>
              </>
            ) : null}
          </div>
          <div className={layout === 'grid' ? 'albums-grid' : 'albums-list'}>
            {shown.map((album) => (
              <AlbumCard
                key={album.id}
                album={album}
                layout={layout}
                selected={selected.has(album.id)}
                onToggleSelect={toggleSelect}
                onToggleFavorite={toggleFavorite}
                menu={menuFor(album)}
              />
            ))}
          </div>
        </>
      )}

      <CreateAlbumDialog
        isOpen={creating}
        onClose={() => {
          setCreating(false);
        }}
        onCreated={() => {
          reload();
          showToast('success', 'Album created');
        }}
      />

      <PromptDialog
        isOpen={dialog?.kind === 'rename'}
        title="Rename album"
        defaultValue={dialog?.kind === 'rename' ? dialog.album.name : ''}
        confirmLabel="Rename"
        onConfirm={(value) => {
          if (dialog?.kind !== 'rename') return;
          const name = value.trim();
          setDialog(null);
          if (name === '' || name === dialog.album.name) return;
          void patchAlbum(dialog.album.id, { name }, 'Rename failed');
        }}
        onCancel={() => {
          setDialog(null);
        }}
      />
      <PromptDialog
        isOpen={dialog?.kind === 'description'}
        title="Album description"
        message="Shown on the album page and in shared views. Leave empty to remove."
        defaultValue={dialog?.kind === 'description' ? (dialog.album.description ?? '') : ''}
        confirmLabel="Save"
        onConfirm={(value) => {
          if (dialog?.kind !== 'description') return;
          const text = value.trim();
          const before = dialog.album.description ?? '';
          setDialog(null);
          if (text === before.trim()) return;
          void patchAlbum(
            dialog.album.id,
            { description: text === '' ? null : text },
            'Description update failed',
          );
        }}
        onCancel={() => {
          setDialog(null);
        }}
      />
      <ConfirmDialog
        isOpen={dialog?.kind === 'delete'}
        title="Delete album?"
        message={
          dialog?.kind === 'delete'
            ? `Delete "${dialog.album.name}"? Its photos stay in your library. You cannot undo this.`
            : undefined
        }
        confirmLabel="Delete album"
        destructive
        onConfirm={() => {
          if (dialog?.kind === 'delete') void deleteOne(dialog.album);
        }}
        onCancel={() => {
          setDialog(null);
        }}
      />
      <ConfirmDialog
        isOpen={dialog?.kind === 'leave'}
        title="Leave album"
        message={
          dialog?.kind === 'leave'
            ? `Leave "${dialog.album.name}"? You will lose access to its photos.`
            : undefined
        }
        confirmLabel="Leave"
        destructive
        onConfirm={() => {
          if (dialog?.kind === 'leave') void leaveOne(dialog.album);
        }}
        onCancel={() => {
          setDialog(null);
        }}
      />
      <ConfirmDialog
        isOpen={dialog?.kind === 'bulk-delete'}
        title={
          dialog?.kind === 'bulk-delete'
            ? `Delete ${plural(dialog.ids.length, 'album', 'albums')}?`
            : ''
        }
        message="This deletes the selected albums. Their photos stay in your library. You cannot undo this."
        confirmLabel="Delete albums"
        destructive
        onConfirm={() => {
          if (dialog?.kind === 'bulk-delete') void deleteMany(dialog.ids);
        }}
        onCancel={() => {
          setDialog(null);
        }}
      />
      {dialog?.kind === 'settings' ? (
        <AlbumSettingsDialog
          albumId={dialog.album.id}
          onClose={() => {
            setDialog(null);
          }}
          onSaved={() => {
            showToast('success', 'Album settings saved');
          }}
        />
      ) : null}
    </div>
  );
}
