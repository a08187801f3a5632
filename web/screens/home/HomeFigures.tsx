// "Your library at a glance": events, photos, albums shared and storage, each
// a grey placeholder until its source answers (and for good if it fails).
import { formatBytes, type ResourceState } from '../../core';
import type { AlbumRecord } from '../albums/album-record';
import { compactCount, libraryTotals, plural } from './home-figures';
import type { AccountStats } from './use-home-data';

export interface StorageFigures {
  usedBytes?: number;
  quotaBytes?: number;
}

interface Figure {
  label: string;
  value: string | null;
  sub: string | null;
}

function FigureCard({ label, value, sub }: Figure) {
  return (
    <div className="home-figure">
      <p className="home-figure__label">{label}</p>
      {value === null ? (
        <>
          <span className="skeleton home-figure__placeholder" aria-hidden="true" />
          <span className="visually-hidden">Loading</span>
        </>
      ) : (
        <>
          <p className="home-figure__value">{value}</p>
          <p className="home-figure__sub">{sub}</p>
        </>
      )}
    </div>
  );
}

function eventsFigure(stats: ResourceState<AccountStats>): Figure {
  const events = stats.status === 'ready' ? stats.data.events : undefined;
  const total = events?.total;
  if (typeof total !== 'number') return { label: 'Total Events', value: null, sub: null };
  const upcoming = events?.upcoming ?? 0;
  return {
    label: 'Total Events',
    value: compactCount(total),
    sub: upcoming > 0 ? `${String(upcoming)} upcoming` : 'none upcoming',
  };
}

function storageFigure(storage: StorageFigures | null): Figure {
  const used = storage?.usedBytes;
  const quota = storage?.quotaBytes;
  if (typeof used !== 'number' || typeof quota !== 'number' || quota <= 0) {
    return { label: 'Storage Used', value: null, sub: null };
  }
  return { label: 'Storage Used', value: formatBytes(used), sub: `of ${formatBytes(quota)} quota` };
}

export function HomeFigures({
  stats,
  albums,
  sharedWithMe,
  storage,
}: {
  stats: ResourceState<AccountStats>;
  albums: ResourceState<AlbumRecord[]>;
  /** What others shared with the user; the user's own albums shared out are not counted. */
  sharedWithMe: ResourceState<readonly unknown[]>;
  storage: StorageFigures | null;
}) {
  const totals = albums.status === 'ready' ? libraryTotals(albums.data) : null;
  const shared = sharedWithMe.status === 'ready' ? sharedWithMe.data.length : null;
  const figures: Figure[] = [
    eventsFigure(stats),
    {
      label: 'Photos & Videos',
      value: totals === null ? null : compactCount(totals.photos),
      sub:
        totals === null
          ? null
          : `across ${String(totals.albums)} ${plural(totals.albums, 'album', 'albums')}`,
    },
    {
      label: 'Shared With You',
      value: shared === null ? null : compactCount(shared),
      sub:
        shared === null ? null : plural(shared, 'album shared with you', 'albums shared with you'),
    },
    storageFigure(storage),
  ];
  return (
    <section className="home-figures-block" aria-labelledby="home-figures-title">
      <h2 id="home-figures-title" className="home-section__title">
        Your library at a glance
      </h2>
      <div className="home-figures">
        {figures.map((figure) => (
          <FigureCard key={figure.label} {...figure} />
        ))}
      </div>
    </section>
  );
}
