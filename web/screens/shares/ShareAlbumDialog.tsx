// "Share album": pick what guests see, create the share link for it, copy it,
// and issue a short album code that counts down to its expiry. Opened from the
// album screen for people who may re-share the album.
import { useEffect, useRef, useState } from 'react';
import { errorText, getServiceApi } from '../../core';
import { copyText } from '../events/copy-link';
import { DialogPanel } from '../events/DialogPanel';
import { currentShare, secondsLeft, type ShareRecord } from './share-record';
import { SHARE_SCOPES, scopeShortName, type ShareScope } from './share-scopes';
import './shares.css';

export interface ShareAlbumDialogProps {
  isOpen: boolean;
  albumId: string;
  albumName: string;
  onClose: () => void;
}

/** Each opening starts afresh from the service's list of shares. */
export function ShareAlbumDialog({ isOpen, ...rest }: ShareAlbumDialogProps) {
  return isOpen ? <ShareAlbumPanel {...rest} /> : null;
}

const COPIED_MS = 1500;

type Busy = 'lookup' | 'create' | 'code' | null;
type Copied = 'main' | 'link' | 'code' | null;

interface IssuedCode {
  code: string;
  expiresAt: string | null;
}

function ShareAlbumPanel({ albumId, albumName, onClose }: Omit<ShareAlbumDialogProps, 'isOpen'>) {
  const [share, setShare] = useState<ShareRecord | null>(null);
  const [scope, setScope] = useState<ShareScope>('full');
  const [busy, setBusy] = useState<Busy>('lookup');
  const [error, setError] = useState<string | null>(null);
  const [code, setCode] = useState<IssuedCode | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const [copied, setCopied] = useState<Copied>(null);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    let live = true;
    getServiceApi()
      .sharing.list<ShareRecord[]>({ type: 'album' })
      .then(
        (shares) => {
          if (!live) return;
          const found = currentShare(Array.isArray(shares) ? shares : [], albumId);
          setShare(found);
          if (found !== null) setScope(found.scope);
        },
        () => undefined,
      )
      .finally(() => {
        if (live) setBusy(null);
      });
    return () => {
      live = false;
    };
  }, [albumId]);

  // The countdown moves once a second while a code is shown; at zero the code is gone.
  const expiresAt = code?.expiresAt ?? null;
  useEffect(() => {
    if (expiresAt === null) return;
    const timer = setInterval(() => {
      const at = Date.now();
      setNow(at);
      if (secondsLeft(expiresAt, at) === 0) setCode(null);
    }, 1000);
    return () => {
      clearInterval(timer);
    };
  }, [expiresAt]);

  useEffect(
    () => () => {
      clearTimeout(copiedTimer.current);
    },
    [],
  );

  const showCopied = (which: Copied) => {
    setCopied(which);
    clearTimeout(copiedTimer.current);
    copiedTimer.current = setTimeout(() => {
      setCopied(null);
    }, COPIED_MS);
  };

  const copy = async (which: Exclude<Copied, null>, text: string, failure: string) => {
    setError(null);
    if (await copyText(text)) showCopied(which);
    else setError(failure);
  };

  const press = async () => {
    if (busy !== null) return;
    if (share !== null && share.scope === scope) {
      await copy('main', share.shareUrl, 'Could not copy link');
      return;
    }
    setBusy('create');
    setError(null);
    try {
      const created = await getServiceApi().sharing.create<ShareRecord>({
        albumId,
        permission: 'view',
        scope,
      });
      setShare(created);
      setNow(Date.now());
      setCode(
        typeof created.code === 'string' && created.code !== ''
          ? { code: created.code, expiresAt: created.codeExpiresAt ?? null }
          : null,
      );
    } catch (failure) {
      setError(errorText(failure, 'Could not create share link'));
    } finally {
      setBusy(null);
    }
  };

  const issueCode = async (id: string) => {
    if (busy !== null) return;
    setBusy('code');
    setError(null);
    try {
      const answer = await getServiceApi().sharing.regenerateCode<{
        code: string;
        codeExpiresAt: string | null;
      }>(id);
      setNow(Date.now());
      setCode({ code: answer.code, expiresAt: answer.codeExpiresAt });
    } catch {
      setError('Could not generate a code');
    } finally {
      setBusy(null);
    }
  };

  const creates = share?.scope !== scope;
  let mainLabel = creates ? 'Create share link' : 'Copy link';
  if (busy !== null) mainLabel = 'Working…';
  else if (copied === 'main') mainLabel = 'Copied';
  const seconds = code === null ? null : secondsLeft(code.expiresAt, now);

  return (
    <DialogPanel
      title="Share album"
      subtitle={`Share “${albumName}” with a link. You choose what guests can see.`}
      closeOnBackdrop
      onClose={onClose}
    >
      <fieldset className="share-scopes">
        <legend>What to share</legend>
        {SHARE_SCOPES.map((option) => (
          <label
            key={option.value}
            className={option.value === scope ? 'share-scope share-scope--chosen' : 'share-scope'}
          >
            <input
              type="radio"
              name="share-scope"
              value={option.value}
              checked={option.value === scope}
              onChange={() => {
                setScope(option.value);
              }}
            />
            <span>
              <span className="share-scope__label">{option.label}</span>
              <span className="share-scope__hint">{option.hint}</span>
            </span>
          </label>
        ))}
      </fieldset>

      <button
        type="button"
        className="button button--primary share-main"
        disabled={busy !== null}
        onClick={() => void press()}
      >
        {mainLabel}
      </button>

      {error === null ? null : (
        <p className="share-error" role="alert">
          {error}
        </p>
      )}

      {share === null ? null : (
        <div className="share-panel">
          <div className="share-row">
            <span className="share-row__label">Link ({scopeShortName(share.scope)})</span>
            <code className="share-row__value">{share.shareUrl}</code>
            <button
              type="button"
              className="button"
              onClick={() => void copy('link', share.shareUrl, 'Could not copy link')}
            >
              {copied === 'link' ? 'Copied' : 'Copy'}
            </button>
          </div>
          <div className="share-row">
            <span className="share-row__label">Album code</span>
            {code === null ? (
              <>
                <span className="share-row__value share-muted">
                  Short code guests can type to open this album. Expires after 1 hour.
                </span>
                <button
                  type="button"
                  className="button"
                  disabled={busy !== null}
                  onClick={() => void issueCode(share.id)}
                >
                  Get code
                </button>
              </>
            ) : (
              <>
                <span className="share-row__value">
                  <span className="share-code">{code.code}</span>
                  {seconds === null ? null : (
                    <span className="share-muted">Expires in {seconds}s</span>
                  )}
                </span>
                <button
                  type="button"
                  className="button"
                  onClick={() => void copy('code', code.code, 'Could not copy code')}
                >
                  {copied === 'code' ? 'Copied' : 'Copy'}
                </button>
              </>
            )}
          </div>
        </div>
      )}

      <p className="share-muted">Changing the scope creates a new link and shows it in place.</p>
      <div className="event-dialog__actions">
        <button type="button" className="button" onClick={onClose}>
          Done
        </button>
      </div>
    </DialogPanel>
  );
}
