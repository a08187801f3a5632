// An album's members. The owner adds people by e-mail with a role, changes
// roles and removes members; anyone else sees the list and can leave. One
// action runs at a time; failures stay inside the dialog.
import { useId, useState } from 'react';
import {
  albumPinHeaders,
  ConfirmDialog,
  getServiceApi,
  ResourceView,
  useBusyAction,
  useResource,
} from '../../core';
import type { MemberRecord } from './album-record';
import { DialogFrame } from './DialogFrame';

export interface MembersDialogProps {
  albumId: string;
  albumPin: string | null;
  isOwner: boolean;
  onClose: () => void;
  /** A success text for the screen's banner. */
  onNotice: (message: string) => void;
  onLeft: () => void;
}

type Role = MemberRecord['role'];
type Busy = 'add' | 'role' | 'remove' | 'leave';

const who = (m: MemberRecord) => (m.name.trim() === '' ? m.email : m.name);

function initialOf(m: MemberRecord): string {
  const first = Array.from((m.name.trim() === '' ? m.email : m.name).trim())[0];
  return first === undefined ? '?' : first.toUpperCase();
}

/** The album and the PIN held for it, as one resource key. */
const membersKey = (albumId: string, pin: string | null) => JSON.stringify([albumId, pin ?? '']);

async function loadMembers(key: string): Promise<MemberRecord[]> {
  const [albumId, pin] = JSON.parse(key) as [string, string];
  const answer = await getServiceApi().albums.listMembers<{ members?: MemberRecord[] }>(
    albumId,
    albumPinHeaders(pin),
  );
  return answer.members ?? [];
}

export function MembersDialog({
  albumId,
  albumPin,
  isOwner,
  onClose,
  onNotice,
  onLeft,
}: MembersDialogProps) {
  const emailId = useId();
  const resource = useResource(membersKey(albumId, albumPin), loadMembers);
  const [email, setEmail] = useState('');
  const [role, setRole] = useState<Role>('viewer');
  const [removing, setRemoving] = useState<MemberRecord | null>(null);
  const [leaving, setLeaving] = useState(false);
  const action = useBusyAction<Busy>();

  const setMembers = resource.update;

  const add = () => {
    const address = email.trim();
    if (address === '') return;
    void action.run('add', 'Could not add member', async () => {
      const answer = await getServiceApi().albums.addMember<{ member: MemberRecord }>(albumId, {
        email: address,
        role,
      });
      setMembers((list) => [...list, answer.member]);
      setEmail('');
      onNotice(`${who(answer.member)} added`);
    });
  };

  const changeRole = (member: MemberRecord, next: Role) => {
    void action.run('role', 'Could not change role', async () => {
      await getServiceApi().albums.changeMemberRole(albumId, member.userId, { role: next });
      setMembers((list) =>
        list.map((m) => (m.userId === member.userId ? { ...m, role: next } : m)),
      );
    });
  };

  const remove = (member: MemberRecord) => {
    setRemoving(null);
    void action.run('remove', 'Could not remove member', async () => {
      await getServiceApi().albums.removeMember(albumId, member.userId);
      setMembers((list) => list.filter((m) => m.userId !== member.userId));
      onNotice(`${who(member)} removed`);
    });
  };

  const leave = () => {
    setLeaving(false);
    void action.run(
      'leave',
      'Could not leave the album',
      async () => {
        await getServiceApi().albums.leave(albumId);
        onNotice('You left the album');
        onLeft();
      },
      { staysBusy: true },
    );
  };

  return (
    <DialogFrame
      title="Members"
      subtitle={
        isOwner
          ? 'Add people by email. Editors can upload and change the album; viewers can only see it.'
          : 'People in this album.'
      }
      closable={!action.isBusy}
      onClose={onClose}
      wide
    >
      <ResourceView
        resource={resource}
        loading={<p className="album-field__note">Loading…</p>}
        errorTitle="Could not load members"
      >
        {(members) =>
          members.length === 0 && isOwner ? (
            <p className="album-field__note">
              No members yet. Share the album link or add someone by email below.
            </p>
          ) : (
            <ul className="member-list">
              {members.map((member) => (
                <li key={member.userId} className="member-row">
                  <span className="member-row__initial" aria-hidden="true">
                    {initialOf(member)}
                  </span>
                  <span className="member-row__who">
                    <span className="member-row__name">
                      {member.name.trim() === '' ? 'Member' : member.name}
                    </span>
                    <span className="member-row__email">{member.email}</span>
                  </span>
                  {isOwner ? (
                    <>
                      <select
                        className="input member-row__role"
                        aria-label={`Role for ${member.email}`}
                        value={member.role}
                        disabled={action.isBusy}
                        onChange={(event) => {
                          changeRole(member, event.target.value as Role);
                        }}
                      >
                        <option value="viewer">Viewer</option>
                        <option value="editor">Editor</option>
                      </select>
                      <button
                        type="button"
                        className="button"
                        aria-label={`Remove ${member.email}`}
                        disabled={action.isBusy}
                        onClick={() => {
                          setRemoving(member);
                        }}
                      >
                        Remove
                      </button>
                    </>
                  ) : (
                    <span className="album-badge">
                      {member.role === 'editor' ? 'Editor' : 'Viewer'}
                    </span>
                  )}
                </li>
              ))}
            </ul>
          )
        }
      </ResourceView>

      {isOwner ? (
        <form
          className="member-add"
          onSubmit={(event) => {
            event.preventDefault();
            add();
          }}
        >
          <label className="visually-hidden" htmlFor={emailId}>
            Email address
          </label>
          <input
            id={emailId}
            className="input"
            type="email"
            placeholder="friend@example.com"
            value={email}
            disabled={action.isBusy}
            onChange={(event) => {
              setEmail(event.target.value);
            }}
          />
          <select
            className="input member-row__role"
            aria-label="Role for new member"
            value={role}
            disabled={action.isBusy}
            onChange={(event) => {
              setRole(event.target.value as Role);
            }}
          >
            <option value="viewer">Viewer</option>
            <option value="editor">Editor</option>
          </select>
          <button
            type="submit"
            className="button button--primary"
            disabled={action.isBusy || email.trim() === ''}
          >
            {action.busy === 'add' ? 'Adding…' : 'Add'}
          </button>
        </form>
      ) : (
        <div className="album-modal__actions">
          <button
            type="button"
            className="button button--danger"
            disabled={action.isBusy}
            onClick={() => {
              setLeaving(true);
            }}
          >
            {action.busy === 'leave' ? 'Leaving…' : 'Leave album'}
          </button>
        </div>
      )}

      {action.error === null ? null : (
        <p className="album-form__error" role="alert">
          {action.error}
        </p>
      )}

      <ConfirmDialog
        isOpen={removing !== null}
        title="Remove member"
        message={
          removing === null
            ? undefined
            : `Remove ${who(removing)} from this album? They will lose access to its photos.`
        }
        confirmLabel="Remove"
        destructive
        onConfirm={() => {
          if (removing !== null) remove(removing);
        }}
        onCancel={() => {
          setRemoving(null);
        }}
      />
      <ConfirmDialog
        isOpen={leaving}
        title="Leave album"
        message="You will lose access to this album and its photos."
        confirmLabel="Leave"
        destructive
        onConfirm={leave}
        onCancel={() => {
          setLeaving(false);
        }}
      />
    </DialogFrame>
  );
}
