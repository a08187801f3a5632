// "/photos/all": every photo of the library in one grid, with a favourites
// filter, "Load more", the viewer, and a selection to add to an album.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { EmptyState, Link, PageHeader, SegmentedControl } from '../../core';
import { AddToAlbumDialog } from './AddToAlbumDialog';
import { PhotoMarks } from './photo-icons';
import type { ThumbnailMap } from './file-record';
import { photoBlocks, type PhotoBlock } from './photo-blocks';
import { PhotoTile } from './PhotoTile';
import { PhotoViewer } from './PhotoViewer';
import { useAllPhotos, type PhotoFilter } from './use-all-photos';
import { useGridMeasure } from './use-grid-measure';
import './library.css';

const FILTERS = [
  { key: 'all', label: 'All' },
  { key: 'favorites', label: 'Favorites', icon: <PhotoMarks.heart size={16} /> },
] as const;

interface PhotoBlockProps {
  block: PhotoBlock;
  thumbnails: ThumbnailMap;
  broken: ReadonlySet<string>;
  /** Null unless the grid is selecting. */
  selected: ReadonlySet<string> | null;
  onOpen: (index: number) => void;
  onBroken: (id: string) => void;
}

// Blocks are cut afresh from the whole list on every change, so a block is the
// same when it holds the same records (kept by the list unless they changed)
// with the same images.
const sameForBlock = (before: PhotoBlockProps, after: PhotoBlockProps) =>
  before.block.offset === after.block.offset &&
  before.block.rows === after.block.rows &&
  before.block.files.length === after.block.files.length &&
  before.onOpen === after.onOpen &&
  before.onBroken === after.onBroken &&
  (before.selected === null) === (after.selected === null) &&
  before.block.files.every(
    (f, i) =>
      f === after.block.files[i] &&
      before.selected?.has(f.id) === after.selected?.has(f.id) &&
      before.thumbnails.get(f.id) === after.thumbnails.get(f.id) &&
      before.broken.has(f.id) === after.broken.has(f.id),
  );

/** One block of whole rows; redrawn only when one of its own photos or images changed. */
const PhotoBlockTiles = memo(function PhotoBlockTiles({
  block,
  thumbnails,
  broken,
  selected,
  onOpen,
  onBroken,
}: PhotoBlockProps) {
  return (
    <div className="photo-block" style={{ '--photo-rows': block.rows } as CSSProperties}>
      {block.files.map((file, i) => (
        <PhotoTile
          key={file.id}
          id={file.id}
          name={file.name}
          index={block.offset + i}
          isFavorite={file.isFavorite}
          url={thumbnails.get(file.id)}
          broken={broken.has(file.id)}
          selected={selected === null ? undefined : selected.has(file.id)}
          onOpen={onOpen}
          onBroken={onBroken}
        />
      ))}
    </div>
  );
}, sameForBlock);

function subtitleFor(count: number): string {
  if (count === 0) return 'Every photo in your library';
  return `${String(count)} ${count === 1 ? 'photo' : 'photos'} loaded`;
}

export function AllImagesPage() {
  const [filter, setFilter] = useState<PhotoFilter>('all');
  const photos = useAllPhotos(filter);
  const [viewing, setViewing] = useState<number | null>(null);
  const pages = photos.pages;
  const files = useMemo(() => pages?.flat() ?? null, [pages]);
  const [gridRef, grid] = useGridMeasure();
  // Only a change of columns regroups the tiles; a width that keeps them only resizes them.
  const columns = grid?.columns ?? null;
  const blocks = useMemo(
    () => (files === null || columns === null ? [] : photoBlocks(files, columns)),
    [files, columns],
  );
  // Null unless selecting; a press then marks a photo instead of opening it.
  const [selected, setSelected] = useState<ReadonlySet<string> | null>(null);
  const [adding, setAdding] = useState<readonly string[] | null>(null);
  const filesRef = useRef(files);
  useEffect(() => {
    filesRef.current = files;
  }, [files]);
  const selecting = selected !== null;
  const open = useCallback(
    (index: number) => {
      if (!selecting) {
        setViewing(index);
        return;
      }
      const id = filesRef.current?.[index]?.id;
      if (id === undefined) return;
      setSelected((now) => {
        const next = new Set(now);
        if (!next.delete(id)) next.add(id);
        return next;
      });
    },
    [selecting],
  );

  return (
    <div className="library-page">
      <PageHeader
        title="All images"
        subtitle={subtitleFor(files?.length ?? 0)}
        backHref="/photos/albums"
        backLabel="Albums"
        actions={
          <>
            <Link href="/photos/trash" className="button">
              <PhotoMarks.trash size={16} />
              Trash
            </Link>
            {files === null || files.length === 0 ? null : (
              <button
                type="button"
                className="button"
                aria-pressed={selecting}
                onClick={() => {
                  setSelected(selecting ? null : new Set());
                }}
              >
                {selecting ? 'Done' : 'Select'}
              </button>
            )}
          </>
        }
      />
      {selected === null ? null : (
        <div className="library-select-bar" role="toolbar" aria-label="Selection">
          <span>
            {selected.size === 0
              ? 'Press photos to select them'
              : `${String(selected.size)} selected`}
          </span>
          <button
            type="button"
            className="button button--primary"
            disabled={selected.size === 0}
            onClick={() => {
              setAdding([...selected]);
            }}
          >
            Add to album
          </button>
          {selected.size === 0 ? null : (
            <button
              type="button"
              className="button"
              onClick={() => {
                setSelected(new Set());
              }}
            >
              Clear
            </button>
          )}
        </div>
      )}
      <SegmentedControl
        options={FILTERS}
        value={filter}
        onChange={(next) => {
          setViewing(null);
          setFilter(next);
        }}
        ariaLabel="Filter photos"
      />

      {photos.error === null ? null : (
        <div className="banner banner--danger" role="alert">
          <span>{photos.error}</span>
          <button type="button" className="button" onClick={photos.retry}>
            Retry
          </button>
        </div>
      )}

      {files === null ? (
        <div className="photo-grid" aria-busy="true" aria-label="Loading photos">
          {Array.from({ length: 12 }, (_, i) => (
            <div key={i} className="photo-tile photo-tile--placeholder" />
          ))}
        </div>
      ) : files.length === 0 ? (
        photos.error === null ? (
          <EmptyState
            icon={<PhotoMarks.image size={32} />}
            title={filter === 'all' ? 'No photos yet' : 'No favorites yet'}
            description={
              filter === 'all'
                ? 'Photos you upload anywhere in Lumeno show up here.'
                : 'Photos you favorite show up here, wherever they live.'
            }
            action={
              <Link href="/photos/upload" className="button button--primary">
                Upload photos
              </Link>
            }
          />
        ) : null
      ) : (
        <>
          <div
            ref={gridRef}
            className="photo-blocks"
            style={
              grid === null
                ? undefined
                : ({
                    '--photo-columns': grid.columns,
                    '--photo-tile-size': `${String(grid.tile)}px`,
                  } as CSSProperties)
            }
          >
            {blocks.map((block) => (
              <PhotoBlockTiles
                key={block.offset}
                block={block}
                thumbnails={photos.thumbnails}
                broken={photos.broken}
                selected={selected}
                onOpen={open}
                onBroken={photos.markBroken}
              />
            ))}
          </div>
          {photos.cursor === null ? null : (
            <div className="library-more">
              <button
                type="button"
                className="button"
                disabled={photos.loadingMore}
                onClick={photos.loadMore}
              >
                {photos.loadingMore ? (
                  <>
                    <PhotoMarks.spinner className="spin" />
                    Loading…
                  </>
                ) : (
                  'Load more'
                )}
              </button>
            </div>
          )}
          <p className="library-note">
            Photos live in the albums they were uploaded to. Open one from Albums to see it in
            context.
          </p>
        </>
      )}

      {viewing !== null && files !== null && files.length > 0 ? (
        <PhotoViewer
          items={files}
          index={viewing}
          onIndexChange={setViewing}
          onClose={() => {
            setViewing(null);
          }}
          onFavoriteChange={photos.setFavorite}
          onRemoved={photos.remove}
          onAddToAlbum={(id) => {
            setAdding([id]);
          }}
        />
      ) : null}
      {adding === null ? null : (
        <AddToAlbumDialog
          fileIds={adding}
          onClose={() => {
            setAdding(null);
          }}
          onAdded={() => {
            setSelected(null);
          }}
        />
      )}
    </div>
  );
}
