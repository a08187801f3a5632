// "/photos/albums/:id/scan": a selfie searched for inside one album. The
// selfie goes up by intent, PUT and confirm; the scan session is then followed
// until it ends, without a time limit, and shown in the result panel.
import { useEffect, useRef, useState, type DragEvent } from 'react';
import { errorText, getServiceApi, PageHeader, useNavigation, useRouteParams } from '../../core';
import { pollScan } from './poll-scan';
import { ScanResultPanel } from './ScanResultPanel';
import { sessionIdOf, type ScanSession } from './scan-session';
import { SelfiePutError, uploadSelfie } from './upload-selfie';
import { useObjectUrl } from './use-object-url';
import './face.css';

function pendingSession(id: string): ScanSession {
  return { id, status: 'pending', matchCount: 0, results: [], resultFileIds: null };
}

/** Uploads the selfie and starts the album's scan; resolves to the session id. */
async function startScan(albumId: string, selfie: File): Promise<string> {
  let fileId: string;
  try {
    fileId = await uploadSelfie(selfie);
  } catch (thrown) {
    if (thrown instanceof SelfiePutError) {
      throw new Error(`selfie upload failed (${String(thrown.status)})`, { cause: thrown });
    }
    throw thrown;
  }
  const sessionId = sessionIdOf(await getServiceApi().face.scanAlbum(albumId, fileId));
  if (sessionId === null) throw new Error('');
  return sessionId;
}

export function AlbumScanPage() {
  const albumId = useRouteParams().id ?? '';
  const nav = useNavigation();
  const [selfie, setSelfie] = useState<File | null>(null);
  const [preview, showPreview] = useObjectUrl();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [session, setSession] = useState<ScanSession | null>(null);
  const [over, setOver] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);
  const runRef = useRef<AbortController | null>(null);

  // Polling ends with the screen.
  useEffect(
    () => () => {
      runRef.current?.abort();
    },
    [],
  );

  const choose = (file: File | undefined) => {
    if (busy || file?.type.startsWith('image/') !== true) return;
    runRef.current?.abort();
    setSelfie(file);
    showPreview(file);
    setSession(null);
    setError(null);
  };

  const reset = () => {
    runRef.current?.abort();
    setSelfie(null);
    showPreview(null);
    setSession(null);
    setError(null);
    setBusy(false);
  };

  const follow = async (sessionId: string, run: AbortController) => {
    try {
      await pollScan(sessionId, {
        read: (id) => getServiceApi().face.getSession<ScanSession>(id),
        onSession: setSession,
        signal: run.signal,
      });
    } catch (thrown) {
      if (run.signal.aborted) return;
      const message = errorText(thrown, 'Session poll failed');
      if (/unauthor/i.test(message)) {
        nav.push('/login');
        return;
      }
      setError(message);
    }
  };

  const findMyPhotos = async () => {
    if (busy) return;
    if (selfie === null) {
      setError('Choose a selfie photo first');
      return;
    }
    setBusy(true);
    setError(null);
    const run = new AbortController();
    runRef.current?.abort();
    runRef.current = run;
    let sessionId: string;
    try {
      sessionId = await startScan(albumId, selfie);
    } catch (thrown) {
      if (!run.signal.aborted) {
        setError(errorText(thrown, 'Scan failed'));
        setBusy(false);
      }
      return;
    }
    if (run.signal.aborted) return;
    setBusy(false);
    setSession(pendingSession(sessionId));
    await follow(sessionId, run);
  };

  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    setOver(false);
    choose(Array.from(event.dataTransfer.files).find((f) => f.type.startsWith('image/')));
  };

  return (
    <div className="face-page">
      <PageHeader
        title="Face scan"
        subtitle="Upload a selfie and we'll find the photos in this album that contain the same face."
        backHref={`/photos/albums/${albumId}`}
        backLabel="Back to album"
      />

      <div
        className={over ? 'selfie-drop selfie-drop--over' : 'selfie-drop'}
        role="button"
        tabIndex={0}
        aria-label={selfie === null ? 'Choose a selfie' : `Selfie: ${selfie.name}`}
        onClick={() => inputRef.current?.click()}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            inputRef.current?.click();
          }
        }}
        onDragOver={(event) => {
          event.preventDefault();
          setOver(true);
        }}
        onDragLeave={() => {
          setOver(false);
        }}
        onDrop={onDrop}
      >
        {selfie === null || preview === null ? (
          <>
            <strong>Drop a selfie here, or click to browse</strong>
            <span>A clear, front-facing photo works best</span>
          </>
        ) : (
          <>
            <img className="selfie-round" src={preview} alt="Selfie preview" />
            <strong>{selfie.name}</strong>
            <span>Click or drop to choose a different photo</span>
          </>
        )}
      </div>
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

      <div className="face-actions">
        <button
          type="button"
          className="button button--primary"
          disabled={selfie === null || busy}
          onClick={() => void findMyPhotos()}
        >
          {busy ? <span className="spinner" aria-hidden="true" /> : null}
          {busy ? 'Uploading…' : 'Find my photos'}
        </button>
      </div>

      {error === null ? null : (
        <p className="face-banner" role="alert">
          {error}
        </p>
      )}

      {session === null ? null : <ScanResultPanel session={session} onReset={reset} />}
    </div>
  );
}
