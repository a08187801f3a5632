// The albums on the home screen: "Recent Albums" (the four most recently
// made, as cards without actions) and the side panel of the four most
// recently updated. Both read the one album list and one map of covers.
import { EmptyState, Icons, Link, photoCountText, relativeTime, type Resource } from '../../core';
import type { AlbumRecord } from '../albums/album-record';
import { albumMetaText, VisibilityLabel } from '../albums/album-summary';
import { PhotoMarks } from '../library/photo-icons';
import { HomeSection, SectionFailure } from './HomeSection';

export const SHOWN_ALBUMS = 4;

/** The four most recently made of the loaded albums. */
export function newestAlbums(albums: readonly AlbumRecord[]): AlbumRecord[] {
  return [...albums]
    .sort((a, b) => Date.parse(b.createdAt) - Date.parse(a.createdAt))
    .slice(0, SHOWN_ALBUMS);
}

/** The four most recently updated: the list comes sorted that way. */
export function latestUpdatedAlbums(albums: readonly AlbumRecord[]): AlbumRecord[] {
  return albums.slice(0, SHOWN_ALBUMS);
}

type Covers = ReadonlyMap<string, string>;

function Cover({ album, covers, size }: { album: AlbumRecord; covers: Covers; size: number }) {
  const url = album.coverFileId === null ? undefined : covers.get(album.coverFileId);
  return url === undefined ? (
    <span className="home-cover__placeholder" aria-hidden="true">
      <PhotoMarks.image size={size} />
    </span>
  ) : (
    <img src={url} alt="" loading="lazy" />
  );
}

function HomeAlbumCard({
  album,
  covers,
  now,
}: {
  album: AlbumRecord;
  covers: Covers;
  now: number;
}) {
  const count = album.photoCount ?? 0;
  const age = relativeTime(album.createdAt, now);
  return (
    <Link
      href={`/photos/albums/${album.id}`}
      className="home-album"
      aria-label={`${album.name}, ${photoCountText(count)}`}
    >
      <span className="home-album__cover">
        <Cover album={album} covers={covers} size={36} />
        <span className="home-album__visibility">
          <VisibilityLabel visibility={album.visibility} />
        </span>
      </span>
      <span className="home-album__body">
        <span className="home-album__name">{album.name}</span>
        <span className="home-album__meta">{albumMetaText(album, age)}</span>
        {album.pinRequired || album.isShared ? (
          <span className="home-album__badges">
            {album.pinRequired ? <span className="home-badge">Locked</span> : null}
            {album.isShared ? <span className="home-badge">Shared</span> : null}
          </span>
        ) : null}
      </span>
    </Link>
  );
}

function CreateAlbumLink() {
  return (
    <Link href="/photos/albums?new=1" className="button button--primary">
      Create Album
    </Link>
  );
}

export function AlbumsSection({
  albums,
  covers,
  now,
}: {
  albums: Resource<AlbumRecord[]>;
  covers: Covers;
  now: number;
}) {
  const { state } = albums;
  return (
    <HomeSection
      id="home-albums"
      kicker="Your Albums"
      title="Recent Albums"
      line="The albums you made most recently."
      viewAll="/photos/albums"
      create={{ label: 'Create a new album', href: '/photos/albums?new=1' }}
    >
      {state.status === 'loading' ? (
        <div className="home-card-grid" aria-hidden="true">
          {Array.from({ length: SHOWN_ALBUMS }, (_, i) => (
            <div key={i} className="skeleton home-card-placeholder" />
          ))}
        </div>
      ) : state.status === 'error' ? (
        <SectionFailure
          error={state.error}
          fallback="Failed to load your albums"
          onRetry={albums.reload}
        />
      ) : state.data.length === 0 ? (
        <EmptyState
          icon={<Icons.albums size={32} />}
          title="Your first album starts here."
          description="Create an album to bring your photos and videos together."
          action={<CreateAlbumLink />}
        />
      ) : (
        <div className="home-card-grid">
          {newestAlbums(state.data).map((album) => (
            <HomeAlbumCard key={album.id} album={album} covers={covers} now={now} />
          ))}
        </div>
      )}
    </HomeSection>
  );
}

export function SideAlbums({
  albums,
  covers,
  now,
}: {
  albums: Resource<AlbumRecord[]>;
  covers: Covers;
  now: number;
}) {
  const { state } = albums;
  return (
    <section className="card home-panel" aria-labelledby="home-side-albums">
      <header className="home-panel__head">
        <h2 id="home-side-albums" className="home-panel__title">
          Recent Albums
        </h2>
        <Link href="/photos/albums" className="home-view-all">
          View all
        </Link>
      </header>
      {state.status === 'loading' ? (
        <ul className="home-side-list" aria-hidden="true">
          {Array.from({ length: 3 }, (_, i) => (
            <li key={i} className="home-side-row">
              <span className="skeleton home-side-row__cover" />
              <span className="skeleton skeleton-bar" style={{ width: '60%' }} />
            </li>
          ))}
        </ul>
      ) : state.status === 'error' ? (
        <p className="home-muted">Failed to load your albums</p>
      ) : state.data.length === 0 ? (
        <p className="home-muted">No albums yet.</p>
      ) : (
        <ul className="home-side-list">
          {latestUpdatedAlbums(state.data).map((album) => (
            <li key={album.id}>
              <Link href={`/photos/albums/${album.id}`} className="home-side-row">
                <span className="home-side-row__cover">
                  <Cover album={album} covers={covers} size={18} />
                </span>
                <span className="home-side-row__text">
                  <span className="home-side-row__name">{album.name}</span>
                  <span className="home-muted">
                    {`${photoCountText(album.photoCount ?? 0)} · updated ${relativeTime(album.updatedAt, now)}`}
                  </span>
                </span>
              </Link>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
