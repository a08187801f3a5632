// What a scan session shows: its failure, its matches, or the work in
// progress over grey placeholders. Used by the album scan and by a reopened
// scan; `onReset` is their "Try another selfie" / "Scan another".
import { getServiceApi, Link, useResource } from '../../core';
import { matchBadge, matchesOf, type ScanMatch, type ScanSession } from './scan-session';
import './face.css';

interface TileState {
  /** Undefined until the thumbnail answer; null when there is none. */
  url?: string | null;
  name?: string;
}

async function loadTile(fileId: string): Promise<TileState> {
  const files = getServiceApi().files;
  // A tile without its image or name still shows; neither failure is worth more than that.
  const [url, name] = await Promise.all([
    files
      .thumbnailUrl<{ url?: unknown }>(fileId)
      .then((a) => (typeof a.url === 'string' && a.url !== '' ? a.url : null))
      .catch(() => null),
    files
      .downloadUrl<{ name?: unknown }>(fileId)
      .then((a) => (typeof a.name === 'string' ? a.name : ''))
      .catch(() => ''),
  ]);
  return name === '' ? { url } : { url, name };
}

function useTile(fileId: string): TileState {
  const tile = useResource(fileId, loadTile);
  return tile.state.status === 'ready' ? tile.state.data : {};
}

function MatchTile({ match }: { match: ScanMatch }) {
  const { url, name } = useTile(match.fileId);
  const badge = matchBadge(match.similarity);
  const title = name ?? 'Photo';
  return (
    <Link href="/photos/albums" className="match-tile" aria-label={title}>
      <span className="match-tile__image">
        {url === undefined ? <span aria-hidden="true">…</span> : null}
        {typeof url === 'string' ? <img src={url} alt="" loading="lazy" /> : null}
        {badge === null ? null : <span className="match-tile__badge">{badge}</span>}
      </span>
      <span className="match-tile__name">{title}</span>
    </Link>
  );
}

export function ScanResultPanel({
  session,
  onReset,
}: {
  session: ScanSession;
  onReset: () => void;
}) {
  if (session.status === 'failed') {
    const reason = session.error ?? '';
    return (
      <section className="card scan-panel" aria-label="Scan result">
        <h2 className="scan-panel__title">Scan failed</h2>
        <p role="alert">
          {reason === '' ? 'Something went wrong while scanning. Please try again.' : reason}
        </p>
        <div>
          <button type="button" className="button" onClick={onReset}>
            Try another selfie
          </button>
        </div>
      </section>
    );
  }

  if (session.status === 'completed') {
    const matches = matchesOf(session);
    const count = session.matchCount;
    return (
      <section className="card scan-panel" aria-label="Scan result">
        <div className="scan-panel__head">
          <h2 className="scan-panel__title">
            {count === 0
              ? 'No matches found'
              : `Found ${String(count)} ${count === 1 ? 'photo' : 'photos'}`}
          </h2>
          <button type="button" className="button" onClick={onReset}>
            Scan another
          </button>
        </div>
        {matches.length === 0 ? (
          <p>
            We couldn&apos;t find any photos in this album that match this face. Try a clearer,
            front-facing selfie, or add more photos to the album.
          </p>
        ) : (
          <div className="match-grid">
            {matches.map((match) => (
              <MatchTile key={match.fileId} match={match} />
            ))}
          </div>
        )}
      </section>
    );
  }

  return (
    <section className="card scan-panel" aria-label="Scan result" aria-busy="true">
      <div className="scan-panel__working" role="status">
        <span className="spinner" aria-hidden="true" />
        <div>
          <p>
            <strong>Scanning your photos…</strong>
          </p>
          <p className="face-status">
            {session.status === 'pending'
              ? 'Queued - starting shortly.'
              : 'Detecting faces and searching the album. This usually takes a few seconds.'}
          </p>
        </div>
      </div>
      <div className="match-grid" aria-hidden="true">
        {Array.from({ length: 6 }, (_, i) => (
          <div key={i} className="match-placeholder" />
        ))}
      </div>
    </section>
  );
}
