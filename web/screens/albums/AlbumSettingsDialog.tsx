// The owner's album settings: who adds photos, what members may do, privacy,
// bulk download with its PIN and the join PIN. It loads the settings when it
// opens, edits a copy, and saves the nine settings plus any PIN change.
import { useId, useState, type ReactNode } from 'react';
import { albumPinHeaders, errorText, getServiceApi, ResourceView, useResource } from '../../core';
import type { AlbumSettings } from './album-record';
import { DialogFrame } from './DialogFrame';
import { isPin, pinDigits } from './pin-rules';

export interface AlbumSettingsDialogProps {
  albumId: string;
  albumPin?: string | null;
  onClose: () => void;
  onSaved: (settings: AlbumSettings) => void;
}

type Editable = Pick<
  AlbumSettings,
  | 'uploadPolicy'
  | 'anyoneCanEditMeta'
  | 'allowDownload'
  | 'allowReshare'
  | 'photoVisibility'
  | 'allowAnonView'
  | 'hideFileNames'
  | 'viewPlatform'
  | 'bulkDownloadEnabled'
>;

interface PinBox {
  typed: string;
  removing: boolean;
}

const EMPTY_BOX: PinBox = { typed: '', removing: false };

function editableOf(s: AlbumSettings): Editable {
  return {
    uploadPolicy: s.uploadPolicy,
    anyoneCanEditMeta: s.anyoneCanEditMeta,
    allowDownload: s.allowDownload,
    allowReshare: s.allowReshare,
    photoVisibility: s.photoVisibility,
    allowAnonView: s.allowAnonView,
    hideFileNames: s.hideFileNames,
    viewPlatform: s.viewPlatform,
    bulkDownloadEnabled: s.bulkDownloadEnabled,
  };
}

/** What a PIN box adds to the request: a new PIN, null to remove it, or nothing. */
function pinChange(box: PinBox): string | null | undefined {
  if (box.typed !== '') return box.typed;
  return box.removing ? null : undefined;
}

export function settingsRequest(
  edited: Editable,
  joinPin: PinBox,
  bulkPin: PinBox,
): Record<string, unknown> {
  const body: Record<string, unknown> = { ...edited };
  const join = pinChange(joinPin);
  if (join !== undefined) body.joinPin = join;
  const bulk = pinChange(bulkPin);
  if (bulk !== undefined) body.bulkDownloadPin = bulk;
  return body;
}

function Choice<V extends string>({
  name,
  value,
  current,
  label,
  hint,
  onPick,
}: {
  name: string;
  value: V;
  current: V;
  label: string;
  hint: string;
  onPick: (value: V) => void;
}) {
  return (
    <label className="settings-choice">
      <input
        type="radio"
        name={name}
        checked={current === value}
        onChange={() => {
          onPick(value);
        }}
      />
      <span>
        <span className="settings-choice__label">{label}</span>
        <span className="settings-choice__hint">{hint}</span>
      </span>
    </label>
  );
}

function Toggle({
  checked,
  label,
  hint,
  onChange,
}: {
  checked: boolean;
  label: string;
  hint: string;
  onChange: (value: boolean) => void;
}) {
  return (
    <label className="settings-choice">
      <input
        type="checkbox"
        role="switch"
        checked={checked}
        onChange={(event) => {
          onChange(event.target.checked);
        }}
      />
      <span>
        <span className="settings-choice__label">{label}</span>
        <span className="settings-choice__hint">{hint}</span>
      </span>
    </label>
  );
}

function PinField({
  label,
  isSet,
  box,
  onChange,
}: {
  label: string;
  isSet: boolean;
  box: PinBox;
  onChange: (box: PinBox) => void;
}) {
  const id = useId();
  const bad = box.typed !== '' && !isPin(box.typed);
  return (
    <div className="album-field">
      <label className="album-field__label" htmlFor={id}>
        {label}
      </label>
      <div className="pin-row">
        <input
          id={id}
          className="input"
          type="password"
          inputMode="numeric"
          autoComplete="off"
          placeholder={isSet ? 'New PIN (blank keeps it)' : 'Set a 4-6 digit PIN'}
          value={box.typed}
          aria-invalid={bad}
          onChange={(event) => {
            onChange({ typed: pinDigits(event.target.value), removing: false });
          }}
        />
        {isSet ? (
          <button
            type="button"
            className="button"
            onClick={() => {
              onChange({ typed: '', removing: true });
            }}
          >
            Remove PIN
          </button>
        ) : null}
      </div>
      {bad ? <span className="album-form__error">Use 4 to 6 digits.</span> : null}
      {box.removing && box.typed === '' ? (
        <span className="album-field__note">PIN is removed on save.</span>
      ) : null}
    </div>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <fieldset className="settings-section">
      <legend>{title}</legend>
      {children}
    </fieldset>
  );
}

/** The album and the PIN held for it, as one resource key. */
const settingsKey = (albumId: string, pin: string | null | undefined) =>
  JSON.stringify([albumId, pin ?? '']);

function loadSettings(key: string): Promise<AlbumSettings> {
  const [albumId, pin] = JSON.parse(key) as [string, string];
  return getServiceApi().albums.getSettings<AlbumSettings>(albumId, albumPinHeaders(pin));
}

export function AlbumSettingsDialog({
  albumId,
  albumPin,
  onClose,
  onSaved,
}: AlbumSettingsDialogProps) {
  const resource = useResource(settingsKey(albumId, albumPin), loadSettings);
  const [edited, setEdited] = useState<Editable | null>(null);
  const [joinPin, setJoinPin] = useState<PinBox>(EMPTY_BOX);
  const [bulkPin, setBulkPin] = useState<PinBox>(EMPTY_BOX);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const settings = resource.state.status === 'ready' ? resource.state.data : null;

  // The copy being edited starts from the settings once they are in.
  if (settings !== null && edited === null) setEdited(editableOf(settings));

  const set = <K extends keyof Editable>(key: K, value: Editable[K]) => {
    setEdited((now) => (now === null ? now : { ...now, [key]: value }));
  };

  const pinsValid =
    (joinPin.typed === '' || isPin(joinPin.typed)) &&
    (bulkPin.typed === '' || isPin(bulkPin.typed));

  const save = async () => {
    if (edited === null || saving || !pinsValid) return;
    setSaving(true);
    setError(null);
    try {
      const saved = await getServiceApi().albums.updateSettings<AlbumSettings>(
        albumId,
        settingsRequest(edited, joinPin, bulkPin),
      );
      onSaved(saved);
      onClose();
    } catch (thrown) {
      setError(errorText(thrown, 'Could not save album settings'));
      setSaving(false);
    }
  };

  const bulkPinSet =
    settings !== null &&
    ((settings.bulkDownloadPinRequired && !bulkPin.removing) || isPin(bulkPin.typed));
  const joinPinSet =
    settings !== null && ((settings.joinPinRequired && !joinPin.removing) || isPin(joinPin.typed));

  return (
    <DialogFrame
      title="Album settings"
      subtitle="Controls for this album and its members."
      closable={!saving}
      onClose={onClose}
      wide
    >
      <ResourceView
        resource={resource}
        loading={<p className="album-field__note">Loading…</p>}
        errorTitle="Could not load album settings"
      >
        {() =>
          edited === null || settings === null ? null : (
            <form
              className="album-form"
              onSubmit={(event) => {
                event.preventDefault();
                void save();
              }}
            >
              <Section title="Who can add photos">
                <Choice
                  name="uploadPolicy"
                  value="owner"
                  current={edited.uploadPolicy}
                  label="Only you"
                  hint="Members view and comment, but cannot upload."
                  onPick={(v) => {
                    set('uploadPolicy', v);
                  }}
                />
                <Choice
                  name="uploadPolicy"
                  value="participants"
                  current={edited.uploadPolicy}
                  label="Members"
                  hint="Anyone you add (or who joins) can upload photos."
                  onPick={(v) => {
                    set('uploadPolicy', v);
                  }}
                />
              </Section>
              <Section title="What members can do">
                <Toggle
                  checked={edited.anyoneCanEditMeta}
                  label="Edit name and cover"
                  hint="Lets people who join fix a typo or set a cover."
                  onChange={(v) => {
                    set('anyoneCanEditMeta', v);
                  }}
                />
                <Toggle
                  checked={edited.allowDownload}
                  label="Download photos"
                  hint="Original-quality download is allowed for everyone in the album."
                  onChange={(v) => {
                    set('allowDownload', v);
                  }}
                />
                <Toggle
                  checked={edited.allowReshare}
                  label="Re-share this album"
                  hint="Lets members pass the link on to other people."
                  onChange={(v) => {
                    set('allowReshare', v);
                  }}
                />
              </Section>
              <Section title="Privacy">
                <Choice
                  name="photoVisibility"
                  value="all"
                  current={edited.photoVisibility}
                  label="Every photo"
                  hint="Everyone in the album sees the whole album."
                  onPick={(v) => {
                    set('photoVisibility', v);
                  }}
                />
                <Choice
                  name="photoVisibility"
                  value="face_only"
                  current={edited.photoVisibility}
                  label="Faces only"
                  hint="People only see the photos they appear in."
                  onPick={(v) => {
                    set('photoVisibility', v);
                  }}
                />
                <Toggle
                  checked={edited.allowAnonView}
                  label="Visible to anyone with the link"
                  hint="People who are not signed in can view shared photos."
                  onChange={(v) => {
                    set('allowAnonView', v);
                  }}
                />
                <Toggle
                  checked={edited.hideFileNames}
                  label="Hide file names"
                  hint="Viewers see the photos without their original file names."
                  onChange={(v) => {
                    set('hideFileNames', v);
                  }}
                />
                <p className="settings-subhead">Where it can be opened</p>
                <Choice
                  name="viewPlatform"
                  value="all"
                  current={edited.viewPlatform}
                  label="Any device"
                  hint="Web and the mobile app."
                  onPick={(v) => {
                    set('viewPlatform', v);
                  }}
                />
                <Choice
                  name="viewPlatform"
                  value="mobile"
                  current={edited.viewPlatform}
                  label="Mobile only"
                  hint="Opens in the app only."
                  onPick={(v) => {
                    set('viewPlatform', v);
                  }}
                />
                <Choice
                  name="viewPlatform"
                  value="web"
                  current={edited.viewPlatform}
                  label="Web only"
                  hint="Opens in a browser only."
                  onPick={(v) => {
                    set('viewPlatform', v);
                  }}
                />
              </Section>
              <Section title="Bulk download">
                <Toggle
                  checked={edited.bulkDownloadEnabled}
                  label="Allow selecting multiple photos"
                  hint="Turns on the album's multi-select download."
                  onChange={(v) => {
                    set('bulkDownloadEnabled', v);
                  }}
                />
                {edited.bulkDownloadEnabled ? (
                  <>
                    <p className="album-field__note">
                      {bulkPinSet
                        ? 'A PIN is required before a bulk download starts.'
                        : 'No PIN: anyone who can view the album can bulk download.'}
                    </p>
                    <PinField
                      label="Bulk download PIN"
                      isSet={settings.bulkDownloadPinRequired}
                      box={bulkPin}
                      onChange={setBulkPin}
                    />
                  </>
                ) : null}
              </Section>
              <Section title="Join PIN">
                <p className="album-field__note">
                  {joinPinSet
                    ? 'A PIN is required before someone can join this album.'
                    : 'Anyone with the link or code can join.'}
                </p>
                <PinField
                  label="Album join PIN"
                  isSet={settings.joinPinRequired}
                  box={joinPin}
                  onChange={setJoinPin}
                />
              </Section>
              <p className="album-field__note">
                {`People who join via link or code become ${
                  settings.joinRole === 'editor' ? 'editors' : 'viewers'
                } based on these settings.`}
              </p>
              {error === null ? null : (
                <p className="album-form__error" role="alert">
                  {error}
                </p>
              )}
              <div className="album-modal__actions">
                <button type="button" className="button" disabled={saving} onClick={onClose}>
                  Cancel
                </button>
                <button
                  type="submit"
                  className="button button--primary"
                  disabled={saving || !pinsValid}
                >
                  {saving ? 'Saving…' : 'Save settings'}
                </button>
              </div>
            </form>
          )
        }
      </ResourceView>
    </DialogFrame>
  );
}
