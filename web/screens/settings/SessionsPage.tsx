// "/settings/sessions": the signed-in devices, revoking one, and signing out
// every session but this one.
import { useState } from 'react';
import {
  ConfirmDialog,
  EmptyState,
  errorText,
  getServiceApi,
  isAuthError,
  LoadingBlock,
  localDateTime,
  ResourceView,
  showToast,
  timeAgo,
  useGoToLogin,
  useNow,
} from '../../core';
import { SettingsFrame } from './SettingsFrame';
import { deviceLabel, fingerprintText, hasOtherSession, isMobileDevice } from './session-device';
import { Marks } from './settings-icons';
import { useSessions, type SessionRecord } from './use-sessions';

export function SessionsPage() {
  const sessions = useSessions();
  return (
    <SettingsFrame
      title="Sessions"
      subtitle="Devices and browsers currently signed in to your account."
    >
      <ResourceView
        resource={sessions}
        loading={<LoadingBlock rows={5} label="Loading sessions" />}
        errorTitle="Could not load your sessions"
      >
        {(list) => (
          <SessionList
            sessions={list}
            onRevoked={(id) => {
              sessions.update((all) => all.filter((s) => s.id !== id));
            }}
            onOthersRevoked={() => {
              sessions.update((all) => all.filter((s) => s.isCurrent));
            }}
          />
        )}
      </ResourceView>
    </SettingsFrame>
  );
}

function SessionList({
  sessions,
  onRevoked,
  onOthersRevoked,
}: {
  sessions: readonly SessionRecord[];
  onRevoked: (id: string) => void;
  onOthersRevoked: () => void;
}) {
  const [revoking, setRevoking] = useState<string | null>(null);
  const [signingOut, setSigningOut] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const now = useNow();
  const goToLogin = useGoToLogin();

  const revoke = async (id: string) => {
    if (revoking !== null) return;
    setRevoking(id);
    try {
      await getServiceApi().sessions.revoke(id);
      onRevoked(id);
      showToast('success', 'Session revoked');
    } catch (error) {
      if (isAuthError(error)) goToLogin();
      else showToast('error', errorText(error, 'Could not revoke session'));
    } finally {
      setRevoking(null);
    }
  };

  const revokeOthers = async () => {
    setConfirming(false);
    if (signingOut) return;
    setSigningOut(true);
    try {
      await getServiceApi().sessions.revokeAll();
      onOthersRevoked();
      showToast('success', 'All other sessions signed out');
    } catch (error) {
      if (isAuthError(error)) goToLogin();
      else showToast('error', errorText(error, 'Could not revoke other sessions'));
    } finally {
      setSigningOut(false);
    }
  };

  return (
    <>
      {sessions.length === 0 ? (
        <EmptyState
          icon={<Marks.screen size={32} />}
          title="No active sessions"
          description="Sign out and back in to refresh your session list."
        />
      ) : (
        <div className="card settings-table-card">
          <table className="settings-table">
            <thead>
              <tr>
                <th scope="col">Device</th>
                <th scope="col">Location</th>
                <th scope="col">IP address</th>
                <th scope="col">Signed in</th>
                <th scope="col">Expires</th>
                <th scope="col" />
              </tr>
            </thead>
            <tbody>
              {sessions.map((session) => {
                const DeviceMark = isMobileDevice(session.deviceName) ? Marks.phone : Marks.screen;
                const fingerprint = fingerprintText(session.deviceFingerprint);
                const ip = session.ipAddress ?? '';
                return (
                  <tr key={session.id}>
                    <td data-label="Device">
                      <div className="session-device">
                        <DeviceMark className="session-device__mark" />
                        <div>
                          <div className="session-device__name">
                            <span title={session.deviceName ?? undefined}>
                              {deviceLabel(session)}
                            </span>
                            {session.isCurrent ? (
                              <span className="settings-badge">This device</span>
                            ) : null}
                          </div>
                          {fingerprint === null ? null : (
                            <div className="settings-muted">{fingerprint}</div>
                          )}
                        </div>
                      </div>
                    </td>
                    <td data-label="Location">
                      <span className="session-location">
                        <Marks.mapPin size={14} />
                        {ip === '' ? 'Unknown' : ip}
                      </span>
                    </td>
                    <td data-label="IP address" className="session-ip">
                      {ip === '' ? '-' : ip}
                    </td>
                    <td data-label="Signed in" title={localDateTime(session.createdAt)}>
                      {timeAgo(session.createdAt, now, 'date-time')}
                    </td>
                    <td data-label="Expires">{localDateTime(session.expiresAt)}</td>
                    <td className="session-action">
                      <button
                        type="button"
                        className="button"
                        disabled={session.isCurrent || revoking !== null}
                        title={
                          session.isCurrent
                            ? 'Sign out from this device using the profile page'
                            : 'Revoke this session'
                        }
                        onClick={() => void revoke(session.id)}
                      >
                        {revoking === session.id ? 'Revoking…' : 'Revoke'}
                      </button>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}

      <section className="card settings-card" aria-labelledby="sessions-elsewhere">
        <h2 id="sessions-elsewhere" className="settings-card__title">
          Sign out everywhere else
        </h2>
        <p>
          Revoke every session except the one you&apos;re using right now. Useful if you lost a
          device or suspect unauthorised access.
        </p>
        <button
          type="button"
          className="button button--danger"
          disabled={signingOut || !hasOtherSession(sessions)}
          onClick={() => {
            setConfirming(true);
          }}
        >
          {signingOut ? 'Signing out…' : 'Sign out all other sessions'}
        </button>
      </section>

      <ConfirmDialog
        isOpen={confirming}
        title="Sign out all other sessions?"
        message="Every session except this device will be revoked. Other devices will need to sign in again."
        confirmLabel="Sign out all others"
        destructive
        onConfirm={() => void revokeOthers()}
        onCancel={() => {
          setConfirming(false);
        }}
      />
    </>
  );
}
