// "Recent Photos & Videos": the eight most recent files as tiles over one
// thumbnail request, opening the photo viewer over these files; the viewer's
// favourite changes and removals update the tiles. The list's loading, error
// (with "Try again", its reference and the sign-in redirect) and empty states
// are the shared resource view's.
import { useCallback, useEffect, useState } from 'react';
import { EmptyState, Icons, Link, ResourceView } from '../../core';
import type { ThumbnailMap } from '../library/file-record';
import { PhotoTile } from '../library/PhotoTile';
import { PhotoViewer } from '../library/PhotoViewer';
import { fetchThumbnailUrls } from '../library/thumbnail-urls';
import { HomeSection } from './HomeSection';
import { useRecentFiles } from './use-home-data';
import '../library/library.css';

function isVideo(mimeType: string | undefined): boolean {
  return mimeType?.startsWith('video/') === true;
}

export function RecentMedia() {
  const files = useRecentFiles();
  const { state } = files;
  const [thumbnails, setThumbnails] = useState<ThumbnailMap>(new Map());
  const [broken, setBroken] = useState<ReadonlySet<string>>(new Set());
  const [viewing, setViewing] = useState<number | null>(null);
  const loaded = state.status === 'ready' ? state.data : null;
  // Keyed by the ids, so a favourite mark asks for nothing again.
  const idsKey = loaded?.map((f) => f.id).join('\n') ?? '';

  useEffect(() => {
    if (idsKey === '') return;
    let live = true;
    void fetchThumbnailUrls(idsKey.split('\n'), (urls) => {
      if (live) setThumbnails((known) => new Map([...known, ...urls]));
    });
    return () => {
      live = false;
    };
  }, [idsKey]);

  const markBroken = useCallback((id: string) => {
    setBroken((set) => (set.has(id) ? set : new Set(set).add(id)));
  }, []);

  return (
    <HomeSection
      id="home-media"
      title="Recent Photos & Videos"
      line="A glimpse of your latest memories."
      viewAll="/photos/all"
    >
      <ResourceView
        resource={files}
        errorTitle="Failed to load your recent media"
        loading={
          <div className="home-media-grid" aria-hidden="true">
            {Array.from({ length: 6 }, (_, i) => (
              <div key={i} className="photo-tile photo-tile--placeholder" />
            ))}
          </div>
        }
      >
        {(data) =>
          data.length === 0 ? (
            <EmptyState
              icon={<Icons.images size={32} />}
              title="Your memories will appear here."
              description="Add photos and videos to an album to see them here."
              action={
                <Link href="/photos/albums?new=1" className="button button--primary">
                  Create Album
                </Link>
              }
            />
          ) : (
            <div className="home-media-grid">
              {data.map((file, index) => (
                <div key={file.id} className="home-media-tile">
                  <PhotoTile
                    id={file.id}
                    name={file.name}
                    index={index}
                    isFavorite={file.isFavorite}
                    url={thumbnails.get(file.id)}
                    broken={broken.has(file.id)}
                    onOpen={setViewing}
                    onBroken={markBroken}
                  />
                  {isVideo(file.mimeType) ? <span className="home-video-badge"> Video</span> : null}
                </div>
              ))}
            </div>
          )
        }
      </ResourceView>
      {viewing !== null && loaded !== null && loaded.length > 0 ? (
        <PhotoViewer
          items={loaded}
          index={viewing}
          onIndexChange={setViewing}
          onClose={() => {
            setViewing(null);
          }}
          onFavoriteChange={(id, isFavorite) => {
            files.update((list) => list.map((f) => (f.id === id ? { ...f, isFavorite } : f)));
          }}
          onRemoved={(id) => {
            files.update((list) => list.filter((f) => f.id !== id));
          }}
        />
      ) : null}
    </HomeSection>
  );
}
