// The photo viewer every photo grid opens: the preview at a zoom level,
// previous and next with wrap-around, keys and swipes, a details panel, and
// download, favourite and delete, one action at a time. Guest pages open it
// too, with their own preview and download addresses and without the owner's
// actions. A zoomed photo is drawn at its zoomed size inside a scroller, so
// every part of it can be scrolled to (a scaled transform grows past the top
// and left, where no scrolling reaches).
import { useCallback, useEffect, useEffectEvent, useLayoutEffect, useRef, useState } from 'react';
import {
  albumPinHeaders,
  ConfirmDialog,
  errorText,
  formatBytes,
  getServiceApi,
  Icons,
  localDateTime,
  Modal,
  ResourceView,
  showToast,
  useResource,
} from '../../core';
import type { ViewerItem } from './file-record';
import { PhotoMarks } from './photo-icons';
import { startDownload } from './start-download';
import { takenDateTime } from './taken-at';
import { indexAfterRemoval, wrapIndex, ZOOM_MAX, ZOOM_MIN, zoomIn, zoomOut } from './viewer-rules';
import './library.css';

export type DeleteMode = 'trash' | 'permanent';

export interface PhotoViewerProps {
  items: readonly ViewerItem[];
  index: number;
  onIndexChange: (index: number) => void;
  onClose: () => void;
  onFavoriteChange: (id: string, isFavorite: boolean) => void;
  onRemoved: (id: string) => void;
  allowDownload?: boolean;
  allowDelete?: boolean;
  deleteMode?: DeleteMode;
  albumPin?: string | null;
  /** Where the preview comes from when not the signed-in file's (a guest link's signed URL). */
  loadPreview?: (item: ViewerItem) => Promise<string>;
  /** Starts the download when not through the signed-in file's address. */
  onDownload?: (item: ViewerItem) => Promise<void>;
  allowFavorite?: boolean;
  /** The album's cover; with `onSetCover`, the viewer offers "Set as cover" on every other photo. */
  coverId?: string | null;
  onSetCover?: (id: string) => void;
  /** With it, the viewer offers "Add to album" for the photo shown. */
  onAddToAlbum?: (id: string) => void;
}

type Busy = 'download' | 'favorite' | 'delete';

const WORDING = {
  trash: {
    button: 'Delete',
    title: 'Delete this photo?',
    message: 'It moves to Trash, where you can restore it later.',
    confirm: 'Delete',
    done: (name: string) => `Moved "${name}" to Trash`,
    doneDetail: 'You can restore it from Trash for 30 days.',
  },
  permanent: {
    button: 'Delete permanently',
    title: 'Delete permanently?',
    message: 'This erases the photo and cannot be undone. It is not moved to Trash.',
    confirm: 'Delete forever',
    done: (name: string) => `Deleted "${name}" permanently`,
    doneDetail: 'This photo is gone for good.',
  },
} as const;

// A swipe is a mostly sideways move of at least this many CSS pixels.
const SWIPE_MIN_PX = 40;

type PreviewSource = (item: ViewerItem) => Promise<string>;

/** The photo and the album PIN held for it, as one resource key. */
const previewKey = (id: string | undefined, pin: string | null | undefined) =>
  JSON.stringify([id ?? '', pin ?? '']);

/** The signed-in file's preview URL; empty when the service has none yet. */
async function signedInPreview(key: string): Promise<string> {
  const [id, pin] = JSON.parse(key) as [string, string];
  if (id === '') return '';
  const answer = await getServiceApi().files.previewUrl<{ url?: string }>(id, albumPinHeaders(pin));
  return typeof answer.url === 'string' ? answer.url : '';
}

export function PhotoViewer({
  items,
  index: rawIndex,
  onIndexChange,
  onClose,
  onFavoriteChange,
  onRemoved,
  allowDownload = true,
  allowDelete = true,
  deleteMode = 'trash',
  albumPin,
  loadPreview,
  onDownload,
  allowFavorite = true,
  coverId,
  onSetCover,
  onAddToAlbum,
}: PhotoViewerProps) {
  const count = items.length;
  const index = Math.min(Math.max(0, rawIndex), Math.max(0, count - 1));
  const item = items[index];
  // A guest page's own source of previews is read when a load starts, so a new function on each
  // render of the page starts no load by itself.
  const guestSource = useRef<{ source?: PreviewSource; shown?: ViewerItem }>({});
  useLayoutEffect(() => {
    guestSource.current = { source: loadPreview, shown: item };
  });
  const load = useCallback(async (key: string) => {
    const { source, shown } = guestSource.current;
    return source !== undefined && shown !== undefined ? source(shown) : signedInPreview(key);
  }, []);
  // Keyed by photo: an answer for a photo no longer shown is dropped.
  const preview = useResource(previewKey(item?.id, albumPin), load);
  const swipeFrom = useRef<{ x: number; y: number } | null>(null);
  const [zoom, setZoom] = useState(1);
  const [zoomFor, setZoomFor] = useState(item?.id);
  const [showInfo, setShowInfo] = useState(false);
  const [busy, setBusy] = useState<Busy | null>(null);
  const [confirming, setConfirming] = useState(false);
  const wording = WORDING[deleteMode];
  const scroller = useRef<HTMLDivElement>(null);
  const image = useRef<HTMLImageElement>(null);
  // The photo's size at 100%: its own size, shrunk to fit the scroller.
  const [fit, setFit] = useState<{ width: number; height: number } | null>(null);

  const measure = () => {
    const box = scroller.current;
    const img = image.current;
    if (box === null || img === null || img.naturalWidth === 0 || img.naturalHeight === 0) return;
    const scale = Math.min(
      1,
      box.clientWidth / img.naturalWidth,
      box.clientHeight / img.naturalHeight,
    );
    setFit({ width: img.naturalWidth * scale, height: img.naturalHeight * scale });
  };
  const measureOnResize = useEffectEvent(measure);

  useEffect(() => {
    const onResize = () => {
      measureOnResize();
    };
    window.addEventListener('resize', onResize);
    return () => {
      window.removeEventListener('resize', onResize);
    };
  }, []);

  // Each zoom step keeps the middle of the photo in the middle of the view.
  useLayoutEffect(() => {
    const box = scroller.current;
    if (box === null) return;
    box.scrollLeft = (box.scrollWidth - box.clientWidth) / 2;
    box.scrollTop = (box.scrollHeight - box.clientHeight) / 2;
  }, [zoom, fit]);

  // Every photo opens at 100%.
  if (zoomFor !== item?.id) {
    setZoomFor(item?.id);
    setZoom(1);
  }

  const go = (step: number) => {
    if (count > 1) onIndexChange(wrapIndex(index + step, count));
  };

  useEffect(() => {
    const previous = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    return () => {
      document.body.style.overflow = previous;
    };
  }, []);

  useEffect(() => {
    if (confirming) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.ctrlKey || event.metaKey || event.altKey) return;
      switch (event.key) {
        case 'ArrowRight':
          if (count > 1) onIndexChange(wrapIndex(index + 1, count));
          break;
        case 'ArrowLeft':
          if (count > 1) onIndexChange(wrapIndex(index - 1, count));
          break;
        case '+':
        case '=':
          setZoom(zoomIn);
          break;
        case '-':
        case '_':
          setZoom(zoomOut);
          break;
        case '0':
          setZoom(1);
          break;
        default:
          return;
      }
      event.preventDefault();
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
    };
  }, [confirming, count, index, onIndexChange]);

  if (item === undefined) return null;

  const act = async (kind: Busy, failureTitle: string, action: () => Promise<void>) => {
    if (busy !== null) return;
    setBusy(kind);
    try {
      await action();
    } catch (error) {
      showToast('error', failureTitle, errorText(error, ''));
    } finally {
      setBusy(null);
    }
  };

  const download = () =>
    act('download', 'Download failed', async () => {
      if (onDownload !== undefined) {
        await onDownload(item);
        return;
      }
      const answer = await getServiceApi().files.downloadUrl<{
        downloadUrl: string;
        name?: string;
      }>(item.id, albumPinHeaders(albumPin));
      startDownload(
        answer.downloadUrl,
        answer.name !== undefined && answer.name !== '' ? answer.name : item.name,
      );
    });

  const toggleFavorite = () =>
    act('favorite', 'Could not update favorite', async () => {
      const next = !item.isFavorite;
      await getServiceApi().files.update(item.id, { isFavorite: next }, albumPinHeaders(albumPin));
      onFavoriteChange(item.id, next);
      showToast('success', next ? 'Added to favorites' : 'Removed from favorites');
    });

  const remove = () => {
    setConfirming(false);
    void act('delete', 'Could not delete the photo', async () => {
      const files = getServiceApi().files;
      // The permanent wording is only true when the photo is erased, not trashed.
      await (deleteMode === 'permanent' ? files.permanentDelete(item.id) : files.remove(item.id));
      const next = indexAfterRemoval(index, count);
      onRemoved(item.id);
      showToast('success', wording.done(item.name), wording.doneDetail);
      if (next === null) onClose();
      else onIndexChange(next);
    });
  };

  const added =
    item.createdAt === undefined || item.createdAt === '' ? '' : localDateTime(item.createdAt);
  const taken = takenDateTime(item.takenAt);

  return (
    <Modal
      className="photo-viewer"
      label={item.name === '' ? 'Photo' : item.name}
      onClose={onClose}
    >
      <div className="photo-viewer__bar">
        <span className="photo-viewer__name" title={item.name}>
          {item.name}
        </span>
        <div className="photo-viewer__tools">
          <button
            type="button"
            className="icon-button"
            aria-label="Zoom out"
            title="Zoom out (-)"
            disabled={zoom <= ZOOM_MIN}
            onClick={() => {
              setZoom(zoomOut);
            }}
          >
            <PhotoMarks.zoomOut />
          </button>
          <span className="photo-viewer__zoom">{`${String(Math.round(zoom * 100))}%`}</span>
          <button
            type="button"
            className="icon-button"
            aria-label="Zoom in"
            title="Zoom in (+)"
            disabled={zoom >= ZOOM_MAX}
            onClick={() => {
              setZoom(zoomIn);
            }}
          >
            <PhotoMarks.zoomIn />
          </button>
          {allowFavorite ? (
            <button
              type="button"
              className={
                item.isFavorite
                  ? 'icon-button photo-viewer__fav--on'
                  : 'icon-button photo-viewer__fav'
              }
              aria-label={item.isFavorite ? 'Remove from favorites' : 'Add to favorites'}
              aria-pressed={item.isFavorite}
              disabled={busy !== null}
              onClick={() => void toggleFavorite()}
            >
              <PhotoMarks.heart />
            </button>
          ) : null}
          <button type="button" className="icon-button" aria-label="Close viewer" onClick={onClose}>
            <Icons.close />
          </button>
        </div>
      </div>

      <div
        className="photo-viewer__stage"
        onClick={(event) => {
          if (event.target === event.currentTarget) onClose();
        }}
        // A finger swipes to the next or previous photo; a zoomed photo pans instead. Sideways
        // moves are left to the page, or the browser would take them for a scroll.
        style={{ touchAction: zoom === 1 ? 'pan-y pinch-zoom' : 'auto' }}
        onPointerDown={(event) => {
          swipeFrom.current =
            event.pointerType === 'mouse' || zoom !== 1
              ? null
              : { x: event.clientX, y: event.clientY };
        }}
        onPointerCancel={() => {
          swipeFrom.current = null;
        }}
        onPointerUp={(event) => {
          const from = swipeFrom.current;
          swipeFrom.current = null;
          if (from === null) return;
          const dx = event.clientX - from.x;
          if (Math.abs(dx) >= SWIPE_MIN_PX && Math.abs(dx) > Math.abs(event.clientY - from.y))
            go(dx < 0 ? 1 : -1);
        }}
      >
        <div
          ref={scroller}
          className="photo-viewer__scroller"
          onClick={(event) => {
            if (event.target === event.currentTarget) onClose();
          }}
        >
          <ResourceView
            resource={preview}
            loading={<p className="photo-viewer__note">Loading…</p>}
            errorTitle="Failed to load the photo"
          >
            {(url) =>
              url === '' ? (
                <p className="photo-viewer__note">This photo has no preview yet.</p>
              ) : (
                <img
                  className="photo-viewer__image"
                  src={url}
                  alt={item.name}
                  ref={image}
                  style={
                    zoom === 1 || fit === null
                      ? undefined
                      : {
                          width: `${String(fit.width * zoom)}px`,
                          height: `${String(fit.height * zoom)}px`,
                          maxWidth: 'none',
                          maxHeight: 'none',
                        }
                  }
                  draggable={false}
                  onLoad={measure}
                />
              )
            }
          </ResourceView>
        </div>
        {count > 1 ? (
          <>
            <button
              type="button"
              className="photo-viewer__nav photo-viewer__nav--prev"
              aria-label="Previous photo"
              onClick={() => {
                go(-1);
              }}
            >
              <PhotoMarks.chevronLeft />
            </button>
            <button
              type="button"
              className="photo-viewer__nav photo-viewer__nav--next"
              aria-label="Next photo"
              onClick={() => {
                go(1);
              }}
            >
              <PhotoMarks.chevronRight />
            </button>
          </>
        ) : null}
        {showInfo ? (
          <section className="photo-viewer__info" aria-label="Photo details">
            <h3>Photo details</h3>
            <dl>
              <dt>Name</dt>
              <dd>{item.name}</dd>
              <dt>Size</dt>
              <dd>{formatBytes(item.sizeBytes)}</dd>
              {item.mimeType === undefined || item.mimeType === '' ? null : (
                <>
                  <dt>Type</dt>
                  <dd>{item.mimeType}</dd>
                </>
              )}
              {taken === '' ? null : (
                <>
                  <dt>Taken</dt>
                  <dd>{taken}</dd>
                </>
              )}
              {added === '' ? null : (
                <>
                  <dt>Added</dt>
                  <dd>{added}</dd>
                </>
              )}
              <dt>Position</dt>
              <dd>{`${String(index + 1)} of ${String(count)}`}</dd>
            </dl>
          </section>
        ) : null}
      </div>

      <div className="photo-viewer__bar photo-viewer__bar--bottom">
        <button
          type="button"
          className="button photo-viewer__button"
          aria-pressed={showInfo}
          onClick={() => {
            setShowInfo((on) => !on);
          }}
        >
          <PhotoMarks.info size={16} />
          Info
        </button>
        {allowDownload ? (
          <button
            type="button"
            className="button photo-viewer__button"
            disabled={busy !== null}
            onClick={() => void download()}
          >
            <Icons.download size={16} />
            {busy === 'download' ? 'Starting…' : 'Download'}
          </button>
        ) : null}
        {onAddToAlbum === undefined ? null : (
          <button
            type="button"
            className="button photo-viewer__button"
            onClick={() => {
              onAddToAlbum(item.id);
            }}
          >
            <PhotoMarks.folder size={16} />
            Add to album
          </button>
        )}
        {onSetCover === undefined ? null : item.id === coverId ? (
          <span className="photo-viewer__cover">Cover</span>
        ) : (
          <button
            type="button"
            className="button photo-viewer__button"
            onClick={() => {
              onSetCover(item.id);
            }}
          >
            <PhotoMarks.image size={16} />
            Set as cover
          </button>
        )}
        {allowDelete ? (
          <button
            type="button"
            className="button photo-viewer__button photo-viewer__button--danger"
            disabled={busy !== null}
            onClick={() => {
              setConfirming(true);
            }}
          >
            <PhotoMarks.trash size={16} />
            {busy === 'delete' ? 'Deleting…' : wording.button}
          </button>
        ) : null}
      </div>

      <ConfirmDialog
        isOpen={confirming}
        title={wording.title}
        message={wording.message}
        confirmLabel={wording.confirm}
        destructive
        onConfirm={remove}
        onCancel={() => {
          setConfirming(false);
        }}
      />
    </Modal>
  );
}
