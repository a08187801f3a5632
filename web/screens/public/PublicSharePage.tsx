// "/shared/:token": what a share link (or an album code typed in its place)
// shows a guest, without a session and outside the app frame: the password
// gate, then the files of the share's scope with the album's PIN, hidden names
// and downloads as the album allows. "/shared" alone asks for an album code.
import { useCallback, useState } from 'react';
import { ApiError, errorCode, errorText, getServiceApi, useRouteParams } from '../../core';
import { AlbumCodeForm } from './AlbumCodeForm';
import { accessOptions, grantOf, segment } from './link-access';
import { PasswordGate } from './PasswordGate';
import { PublicAlbumView } from './PublicAlbumView';
import { PublicFrame, PublicNotice } from './PublicFrame';
import { filePage, PAGE_SIZE, type FilesMeta, type PublicFile } from './public-record';
import type { LoadPage } from './use-album-pages';
import { usePublicShare } from './use-public-share';

export function PublicSharePage() {
  const token = useRouteParams().token ?? '';
  return (
    <PublicFrame>
      {token === '' ? (
        <>
          <header className="public-hero">
            <h1 className="public-hero__title">Open a shared album</h1>
            <p className="public-hero__description">
              Type the album code you were given. It opens the album the same way its link does.
            </p>
          </header>
          <AlbumCodeForm title="Enter an album code" />
        </>
      ) : (
        <ShareView key={token} token={token} />
      )}
    </PublicFrame>
  );
}

function ShareView({ token }: { token: string }) {
  const [grant, setGrant] = useState<string | null>(null);
  const share = usePublicShare(token, grant);
  const { state } = share;

  if (state.status === 'loading') return <p className="public-muted">Loading…</p>;
  if (state.status === 'error') {
    const failure = state.error;
    if (failure instanceof ApiError && (failure.status === 404 || failure.status === 410)) {
      return (
        <>
          <PublicNotice>
            {errorText(failure, 'This share link is invalid, revoked, or expired.')}
          </PublicNotice>
          <AlbumCodeForm title="Have an album code?" />
        </>
      );
    }
    return (
      <PublicNotice>
        {errorCode(failure) === 'ANON_VIEW_DISABLED'
          ? 'This album is not available for public viewing.'
          : errorText(failure, 'Could not load this shared album.')}
      </PublicNotice>
    );
  }

  const { album, requiresPassword } = state.data;
  return (
    <>
      <header className="public-hero">
        <h1 className="public-hero__title">{album.name}</h1>
        {album.ownerName === undefined || album.ownerName === '' ? null : (
          <p className="public-muted">Shared by {album.ownerName}</p>
        )}
        {album.description === null || album.description === '' ? null : (
          <p className="public-hero__description">{album.description}</p>
        )}
      </header>
      {requiresPassword ? (
        <PasswordGate
          title="This album is password protected"
          onUnlock={async (password) => {
            const answer = await getServiceApi().sharing.unlock(segment(token), password);
            const next = grantOf(answer);
            if (next === null || next === grant) share.reload();
            else setGrant(next);
          }}
        />
      ) : (
        <SharedFiles token={token} grant={grant} />
      )}
    </>
  );
}

function SharedFiles({ token, grant }: { token: string; grant: string | null }) {
  const loadPage = useCallback<LoadPage>(
    async (pin, before) => {
      const answer = await getServiceApi().sharing.files<unknown, FilesMeta>(
        segment(token),
        { limit: PAGE_SIZE, before: before ?? undefined, albumPin: pin ?? undefined },
        accessOptions(grant),
      );
      return filePage(answer.data, answer.meta);
    },
    [token, grant],
  );
  // The share's file records carry their signed download address.
  const download = useCallback((file: PublicFile) => {
    if (typeof file.downloadUrl !== 'string' || file.downloadUrl === '') {
      return Promise.reject(new Error('Could not start the download.'));
    }
    return Promise.resolve(file.downloadUrl);
  }, []);
  const preview = useCallback((file: PublicFile) => {
    if (typeof file.previewUrl !== 'string' || file.previewUrl === '') {
      return Promise.reject(new Error('Could not load this photo.'));
    }
    return Promise.resolve(file.previewUrl);
  }, []);
  return (
    <PublicAlbumView
      name="Photos"
      preview={preview}
      loadPage={loadPage}
      download={download}
      thumbnailRequest={null}
    />
  );
}
