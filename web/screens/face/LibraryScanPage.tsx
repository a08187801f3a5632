// "/photos/scan": a selfie searched for across the user's albums. The selfie
// is uploaded with its progress shown, the library scan is started and its
// session followed for at most 120 seconds; the matches show as a grid.
import { useEffect, useRef, useState, type DragEvent } from 'react';
import { errorText, getServiceApi, Icons, PageHeader, showToast, useResource } from '../../core';
import { pollScan } from './poll-scan';
import {
  matchBadge,
  matchesOf,
  sessionIdOf,
  type ScanMatch,
  type ScanSession,
} from './scan-session';
import { uploadLibrarySelfie } from './library-selfie';
import { useObjectUrl } from './use-object-url';
import './face.css';

export const LIBRARY_SCAN_LIMIT_MS = 120_000;

type Stage =
  | { kind: 'idle' }
  | { kind: 'uploading'; percent: number }
  | { kind: 'scanning' }
  | { kind: 'results'; matches: ScanMatch[] }
  | { kind: 'error'; message: string };

class ScanStop extends Error {}

async function loadMatchThumbnails(key: string): Promise<ReadonlyMap<string, string>> {
  const ids = JSON.parse(key) as string[];
  const urls = new Map<string, string>();
  if (ids.length === 0) return urls;
  const answer = await getServiceApi().files.thumbnailUrls<{ id?: unknown; url?: unknown }[]>(ids);
  for (const entry of Array.isArray(answer) ? answer : []) {
    if (typeof entry.id === 'string' && typeof entry.url === 'string' && entry.url !== '')
      urls.set(entry.id, entry.url);
  }
  return urls;
}

const NO_THUMBNAILS: ReadonlyMap<string, string> = new Map();

/** Thumbnail URLs of every match, asked for in one request; none while unknown or unreadable. */
function useMatchThumbnails(matches: readonly ScanMatch[] | null): ReadonlyMap<string, string> {
  const thumbnails = useResource(
    JSON.stringify((matches ?? []).map((m) => m.fileId)),
    loadMatchThumbnails,
  );
  return thumbnails.state.status === 'ready' ? thumbnails.state.data : NO_THUMBNAILS;
}

export function LibraryScanPage() {
  const [selfie, setSelfie] = useState<File | null>(null);
  const [preview, showPreview] = useObjectUrl();
  const [stage, setStage] = useState<Stage>({ kind: 'idle' });
  const [pickError, setPickError] = useState<string | null>(null);
  const [over, setOver] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);
  const runRef = useRef<AbortController | null>(null);
  const busy = stage.kind === 'uploading' || stage.kind === 'scanning';
  const matches = stage.kind === 'results' ? stage.matches : null;
  const thumbnails = useMatchThumbnails(matches);

  useEffect(
    () => () => {
      runRef.current?.abort();
    },
    [],
  );

  const choose = (file: File | undefined) => {
    if (busy || file === undefined) return;
    if (!file.type.startsWith('image/')) {
      setPickError('Please choose a photo.');
      return;
    }
    setPickError(null);
    setSelfie(file);
    showPreview(file);
    setStage({ kind: 'idle' });
  };

  const remove = () => {
    setSelfie(null);
    showPreview(null);
    setStage({ kind: 'idle' });
  };

  const findMatches = async () => {
    if (busy || selfie === null) return;
    const run = new AbortController();
    runRef.current = run;
    const live = () => !run.signal.aborted;
    setPickError(null);
    setStage({ kind: 'uploading', percent: 0 });
    try {
      const fileId = await uploadLibrarySelfie(
        selfie,
        (percent) => {
          if (live()) setStage({ kind: 'uploading', percent });
        },
        run.signal,
      ).catch(() => {
        throw new Error('Selfie upload failed');
      });
      if (!live()) return;
      setStage({ kind: 'scanning' });
      const face = getServiceApi().face;
      const id = sessionIdOf(await face.scanLibrary(fileId));
      if (id === null) throw new Error('');
      const outcome = await pollScan(id, {
        read: (sessionId) => face.getSession<ScanSession>(sessionId),
        limitMs: LIBRARY_SCAN_LIMIT_MS,
        signal: run.signal,
      });
      if (outcome.kind === 'stopped') throw new ScanStop();
      if (outcome.kind === 'timeout') throw new Error('Scan timed out. Please try again.');
      if (outcome.session.status === 'failed') throw new Error(outcome.session.error ?? '');
      const found = matchesOf(outcome.session);
      if (found.length === 0) {
        showToast('info', 'No matches found', 'Try a clearer selfie with one face in frame.');
      }
      setStage({ kind: 'results', matches: found });
    } catch (thrown) {
      if (thrown instanceof ScanStop || !live()) return;
      setStage({ kind: 'error', message: errorText(thrown, 'Scan failed') });
    }
  };

  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    setOver(false);
    choose(event.dataTransfer.files[0]);
  };

  const status =
    stage.kind === 'uploading'
      ? `Uploading… ${String(stage.percent)}%`
      : stage.kind === 'scanning'
        ? 'Scanning…'
        : null;

  return (
    <div className="face-page">
      <PageHeader
        title="Face scan"
        subtitle="Find every photo you appear in across your albums."
        backHref="/photos/albums"
        backLabel="Albums"
      />

      {selfie !== null && preview !== null ? (
        <div className="selfie-preview">
          <img src={preview} alt="Selected selfie" />
          {busy ? null : (
            <button
              type="button"
              className="icon-button selfie-preview__remove"
              aria-label="Remove selected image"
              onClick={remove}
            >
              <Icons.close size={16} />
            </button>
          )}
        </div>
      ) : (
        <button
          type="button"
          className={over ? 'selfie-drop selfie-drop--over' : 'selfie-drop'}
          onClick={() => inputRef.current?.click()}
          onDragOver={(event) => {
            event.preventDefault();
            setOver(true);
          }}
          onDragLeave={() => {
            setOver(false);
          }}
          onDrop={onDrop}
        >
          <strong>Drop a selfie here, or click to choose one</strong>
          <span>A clear, front-facing photo works best</span>
        </button>
      )}
      <input
        ref={inputRef}
        type="file"
        accept="image/*"
        hidden
        data-testid="selfie-input"
        onChange={(event) => {
          choose(event.target.files?.[0]);
          event.target.value = '';
        }}
      />
      {pickError === null ? null : (
        <p className="face-banner" role="alert">
          {pickError}
        </p>
      )}

      <div className="face-actions">
        <button
          type="button"
          className="button button--primary"
          disabled={busy}
          onClick={() => {
            if (selfie === null) inputRef.current?.click();
            else void findMatches();
          }}
        >
          {busy ? 'Working…' : selfie === null ? 'Choose selfie' : 'Find matches'}
        </button>
        {status === null ? null : (
          <p className="face-status" role="status">
            {status}
          </p>
        )}
      </div>

      {stage.kind === 'error' ? (
        <p className="face-banner" role="alert">
          {stage.message}
        </p>
      ) : null}

      {matches === null ? null : matches.length === 0 ? (
        <p className="face-status">No matches found. Try another photo.</p>
      ) : (
        <section className="scan-panel" aria-label="Matches">
          <h2 className="scan-panel__title">
            {`Found ${String(matches.length)} ${matches.length === 1 ? 'match' : 'matches'}`}
          </h2>
          <div className="match-grid">
            {matches.map((match) => {
              const url = thumbnails.get(match.fileId);
              const badge = matchBadge(match.similarity);
              return (
                <figure key={match.fileId} className="match-tile">
                  <span className="match-tile__image">
                    {url === undefined ? null : <img src={url} alt="" loading="lazy" />}
                    {badge === null ? null : <span className="match-tile__badge">{badge}</span>}
                  </span>
                  {match.albumName === undefined || match.albumName === '' ? null : (
                    <figcaption className="match-tile__name">{match.albumName}</figcaption>
                  )}
                </figure>
              );
            })}
          </div>
        </section>
      )}
    </div>
  );
}
