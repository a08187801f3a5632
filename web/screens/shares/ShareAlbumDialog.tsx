// "Share album": pick what guests see, create the share link for it, copy it,
// and issue a short album code that counts down to its expiry; list the
// album's live links with "Revoke", and offer to revoke the old link when a
// new scope replaces it. Opened from the album screen for people who may
// re-share the album.
import { useEffect, useRef, useState } from 'react';
import { ConfirmDialog, errorText, getServiceApi, localDateTime } from '../../core';
import { copyText } from '../events/copy-link';
import { DialogPanel } from '../events/DialogPanel';
import { secondsLeft, type ShareRecord } from './share-record';
import { ReplaceLinkDialog } from './ReplaceLinkDialog';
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

// Read in event handlers only; a handler passed to a child component is not one the linter can
// tell from a render-time call.
const clockNow = () => Date.now();

/** The page where a code is typed, on the site the share's own link opens. */
function codePageOf(shareUrl: string): string {
  try {
    return `${new URL(shareUrl).origin}/shared`;
  } catch {
    return '/shared';
  }
}

type Busy = 'lookup' | 'create' | 'code' | 'revoke' | null;
type Copied = 'main' | 'link' | 'code' | null;

interface IssuedCode {
  shareId: string;
  code: string;
  expiresAt: string | null;
}

function ShareAlbumPanel({ albumId, albumName, onClose }: Omit<ShareAlbumDialogProps, 'isOpen'>) {
  // The album's live links, newest first; the newest is the one the dialog hands out.
  const [live, setLive] = useState<ShareRecord[]>([]);
  const share = live[0] ?? null;
  const [scope, setScope] = useState<ShareScope>('full');
  // The chosen scope starts at the handed-out link's, and follows it when a revoke hands out another.
  const [scopeOf, setScopeOf] = useState<string | null>(null);
  if ((share?.id ?? null) !== scopeOf) {
    setScopeOf(share?.id ?? null);
    if (share !== null) setScope(share.scope);
  }
  const [replacing, setReplacing] = useState(false);
  const [revoking, setRevoking] = useState<ShareRecord | null>(null);
  const [busy, setBusy] = useState<Busy>('lookup');
  const [error, setError] = useState<string | null>(null);
  const [code, setCode] = useState<IssuedCode | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const [copied, setCopied] = useState<Copied>(null);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    let mounted = true;
    getServiceApi()
      .sharing.albumShares<ShareRecord[]>(albumId)
      .then(
        (shares) => {
          if (!mounted) return;
          const found = (Array.isArray(shares) ? shares : []).filter((s) => s.revokedAt === null);
          setLive(found);
        },
        () => undefined,
      )
      .finally(() => {
        if (mounted) setBusy(null);
      });
    return () => {
      mounted = false;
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

  const create = async (revokeOld: ShareRecord | null) => {
    setBusy('create');
    setError(null);
    try {
      const created = await getServiceApi().sharing.create<ShareRecord>({
        albumId,
        permission: 'view',
        scope,
      });
      setLive((shares) => [created, ...shares]);
      setNow(clockNow());
      setCode(
        typeof created.code === 'string' && created.code !== ''
          ? { shareId: created.id, code: created.code, expiresAt: created.codeExpiresAt ?? null }
          : null,
      );
    } catch (failure) {
      setError(errorText(failure, 'Could not create share link'));
      setBusy(null);
      return;
    }
    if (revokeOld === null) setBusy(null);
    else await revoke(revokeOld);
  };

  const revoke = async (old: ShareRecord) => {
    setBusy('revoke');
    setError(null);
    try {
      await getServiceApi().sharing.revoke(old.id);
      setLive((shares) => shares.filter((s) => s.id !== old.id));
      setCode((issued) => (issued?.shareId === old.id ? null : issued));
    } catch (failure) {
      setError(errorText(failure, 'Could not revoke the link'));
    } finally {
      setBusy(null);
    }
  };

  const press = async () => {
    if (busy !== null) return;
    if (share !== null && share.scope === scope) {
      await copy('main', share.shareUrl, 'Could not copy link');
      return;
    }
    // A narrower link does not narrow the one already handed out: ask about it first.
    if (share !== null) {
      setReplacing(true);
      return;
    }
    await create(null);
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
      setCode({ shareId: id, code: answer.code, expiresAt: answer.codeExpiresAt });
      setLive((shares) =>
        shares.map((s) => (s.id === id ? { ...s, codeExpiresAt: answer.codeExpiresAt } : s)),
      );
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
  const shownCode = code !== null && code.shareId === share?.id ? code : null;
  const seconds = shownCode === null ? null : secondsLeft(shownCode.expiresAt, now);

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
            {shownCode === null ? (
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
                  <span className="share-code">{shownCode.code}</span>
                  {seconds === null ? null : (
                    <span className="share-muted">Expires in {seconds}s</span>
                  )}
                </span>
                <button
                  type="button"
                  className="button"
                  onClick={() => void copy('code', shownCode.code, 'Could not copy code')}
                >
                  {copied === 'code' ? 'Copied' : 'Copy'}
                </button>
              </>
            )}
          </div>
          <p className="share-muted share-where">
            Guests type it at {codePageOf(share.shareUrl)}, or under “Join Album” on their home if
            they have an account.
          </p>
        </div>
      )}

      <p className="share-muted">Changing the scope creates a new link and shows it in place.</p>

      <section className="share-live" aria-labelledby="share-live-title">
        <h3 id="share-live-title" className="share-live__title">
          Live links
        </h3>
        {busy === 'lookup' ? (
          <p className="share-muted">Loading links…</p>
        ) : live.length === 0 ? (
          <p className="share-muted">No live links.</p>
        ) : (
          <ul className="share-live__list" aria-label="Live links">
            {live.map((s) => (
              <li key={s.id} className="share-live__item">
                <span className="share-live__text">
                  <span className="share-live__scope">{scopeShortName(s.scope)}</span>
                  <code className="share-live__url">{s.shareUrl}</code>
                  {s.codeExpiresAt === null || s.codeExpiresAt === undefined ? null : (
                    <span className="share-muted">
                      Album code works until {localDateTime(s.codeExpiresAt)}
                    </span>
                  )}
                </span>
                <button
                  type="button"
                  className="button"
                  disabled={busy !== null}
                  onClick={() => {
                    setRevoking(s);
                  }}
                >
                  Revoke
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>

      <ReplaceLinkDialog
        old={replacing ? share : null}
        onKeep={() => {
          setReplacing(false);
          void create(null);
        }}
        onRevoke={(old) => {
          setReplacing(false);
          void create(old);
        }}
        onCancel={() => {
          setReplacing(false);
        }}
      />
      <ConfirmDialog
        isOpen={revoking !== null}
        title="Revoke this link?"
        message="Anyone holding it, or its album code, loses access immediately."
        confirmLabel="Revoke link"
        destructive
        onConfirm={() => {
          const old = revoking;
          setRevoking(null);
          if (old !== null) void revoke(old);
        }}
        onCancel={() => {
          setRevoking(null);
        }}
      />
      <div className="event-dialog__actions">
        <button type="button" className="button" onClick={onClose}>
          Done
        </button>
      </div>
    </DialogPanel>
  );
}
