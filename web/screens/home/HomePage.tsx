// "/photos": the signed-in home. Greeting, library figures, recent events,
// albums and media, shortcuts and the side panels; every section loads and
// fails on its own, and the greeting and figures fall back to placeholders.
import { useNow, useProfile, type UserProfile } from '../../core';
import { useCoverThumbnails } from '../events/use-cover-thumbnails';
import { useSharedWithMe } from '../shares/use-shared-with-me';
import { HomeFigures, type StorageFigures } from './HomeFigures';
import { HomeHero } from './HomeHero';
import { ClosingBand, QuickActions, SharePanel } from './HomeShortcuts';
import { AlbumsSection, latestUpdatedAlbums, newestAlbums, SideAlbums } from './RecentAlbums';
import { RecentEvents } from './RecentEvents';
import { RecentMedia } from './RecentMedia';
import { useAccountStats, useHomeAlbums } from './use-home-data';
import './home.css';

function storageOf(profile: UserProfile): StorageFigures | null {
  const storage = (profile as { storage?: unknown }).storage;
  return typeof storage === 'object' && storage !== null ? storage : null;
}

export function HomePage() {
  const profile = useProfile().state;
  const stats = useAccountStats();
  const albums = useHomeAlbums();
  const sharedWithMe = useSharedWithMe();
  const now = useNow();
  const shown = albums.state.status === 'ready' ? albums.state.data : [];
  // One request for the covers of every album either list shows.
  const covers = useCoverThumbnails(
    [...newestAlbums(shown), ...latestUpdatedAlbums(shown)].map((a) => a.coverFileId),
  );
  const ready = profile.status === 'ready' ? profile.data : null;

  return (
    <div className="home">
      <HomeHero name={ready?.name ?? null} />
      <HomeFigures
        stats={stats.state}
        albums={albums.state}
        sharedWithMe={sharedWithMe.state}
        storage={ready === null ? null : storageOf(ready)}
      />
      <div className="home-columns">
        <div className="home-main">
          <RecentEvents />
          <AlbumsSection albums={albums} covers={covers} now={now} />
          <RecentMedia />
          <QuickActions />
        </div>
        <aside className="home-side" aria-label="Shortcuts">
          <SideAlbums albums={albums} covers={covers} now={now} />
          <SharePanel />
        </aside>
      </div>
      <ClosingBand />
    </div>
  );
}
