// The "New event" dialog: the event's fields, an optional cover image sent
// through the upload protocol first, then the event itself.
import { useEffect, useId, useRef, useState } from 'react';
import { errorText, getServiceApi } from '../../core';
import { DialogPanel } from './DialogPanel';
import type { EventInfo } from './event-record';
import { createEventBody, EMPTY_EVENT_FORM, eventFormProblem, type EventForm } from './event-form';
import { uploadCover } from './upload-cover';

export interface NewEventDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onCreated: (event: EventInfo) => void;
}

export function NewEventDialog({ isOpen, ...rest }: NewEventDialogProps) {
  return isOpen ? <NewEventForm {...rest} /> : null;
}

type Busy = 'uploading' | 'creating' | null;

function NewEventForm({ onClose, onCreated }: Omit<NewEventDialogProps, 'isOpen'>) {
  const [form, setForm] = useState<EventForm>(EMPTY_EVENT_FORM);
  const [cover, setCover] = useState<{ file: File; preview: string } | null>(null);
  const [busy, setBusy] = useState<Busy>(null);
  const [error, setError] = useState<string | null>(null);
  // A cover that went up before a failed creation is not sent twice.
  const uploaded = useRef<{ file: File; id: string } | null>(null);
  const picker = useRef<HTMLInputElement>(null);
  const ids = { name: useId(), starts: useId(), ends: useId(), location: useId() };
  const more = { description: useId(), type: useId(), cover: useId() };

  // Each preview address is let go when the cover changes or the dialog closes.
  const preview = cover?.preview ?? null;
  useEffect(
    () => () => {
      if (preview !== null) URL.revokeObjectURL(preview);
    },
    [preview],
  );
  const chooseCover = (file: File | null) => {
    setCover(file === null ? null : { file, preview: URL.createObjectURL(file) });
  };

  const field = (key: keyof EventForm) => ({
    value: form[key],
    disabled: busy !== null,
    onChange: (event: { target: { value: string } }) => {
      setForm((previous) => ({ ...previous, [key]: event.target.value }));
    },
  });

  const submit = async () => {
    if (busy !== null) return;
    const problem = eventFormProblem(form);
    setError(problem);
    if (problem !== null) return;
    try {
      let coverFileId: string | null = null;
      if (cover !== null) {
        setBusy('uploading');
        const file = cover.file;
        coverFileId =
          uploaded.current?.file === file ? uploaded.current.id : await uploadCover(file);
        uploaded.current = { file, id: coverFileId };
      }
      setBusy('creating');
      const answer = await getServiceApi().events.create<{ event: EventInfo }>(
        createEventBody(form, coverFileId),
      );
      onCreated(answer.event);
    } catch (failure) {
      setError(errorText(failure, 'Could not create the event.'));
      setBusy(null);
    }
  };

  const cancel = () => {
    setForm(EMPTY_EVENT_FORM);
    chooseCover(null);
    onClose();
  };

  return (
    <DialogPanel
      title="New event"
      subtitle="Only the name is required. Everything else can be filled in later."
      closable={busy === null}
      onClose={cancel}
    >
      <form
        className="event-form"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <label htmlFor={ids.name}>Event name</label>
        <input
          id={ids.name}
          className="input"
          required
          maxLength={200}
          placeholder="Ana and Tom's wedding"
          {...field('name')}
        />

        <span id={more.cover} className="event-form__label">
          Cover image
        </span>
        <div className="event-form__cover" role="group" aria-labelledby={more.cover}>
          {preview === null ? null : (
            <img className="event-form__preview" src={preview} alt="Chosen cover" />
          )}
          <input
            ref={picker}
            type="file"
            accept="image/*"
            className="visually-hidden"
            tabIndex={-1}
            aria-hidden="true"
            onChange={(event) => {
              const file = event.target.files?.[0] ?? null;
              event.target.value = '';
              if (file === null) return;
              if (!file.type.startsWith('image/')) {
                setError(`${file.name} is not an image.`);
                return;
              }
              setError(null);
              chooseCover(file);
            }}
          />
          <button
            type="button"
            className="button"
            disabled={busy !== null}
            onClick={() => picker.current?.click()}
          >
            {cover === null ? 'Choose image' : 'Change image'}
          </button>
          {cover === null ? null : (
            <button
              type="button"
              className="link-button"
              disabled={busy !== null}
              onClick={() => {
                chooseCover(null);
              }}
            >
              Remove
            </button>
          )}
          <p className="event-form__note">
            Optional. Shown on the events list and on the event page.
          </p>
        </div>

        <div className="event-form__pair">
          <div>
            <label htmlFor={ids.starts}>Starts</label>
            <input id={ids.starts} className="input" type="datetime-local" {...field('startsAt')} />
          </div>
          <div>
            <label htmlFor={ids.ends}>Ends</label>
            <input id={ids.ends} className="input" type="datetime-local" {...field('endsAt')} />
          </div>
        </div>

        <label htmlFor={ids.location}>Location</label>
        <input
          id={ids.location}
          className="input"
          maxLength={255}
          placeholder="Goa, India"
          {...field('location')}
        />

        <label htmlFor={more.description}>Description</label>
        <textarea
          id={more.description}
          className="input"
          rows={3}
          maxLength={2000}
          placeholder="What is this event about?"
          {...field('description')}
        />

        <label htmlFor={more.type}>Type</label>
        <input
          id={more.type}
          className="input"
          maxLength={64}
          placeholder="Wedding, shoot, party"
          {...field('eventType')}
        />

        {error === null ? null : (
          <p className="event-form__error" role="alert">
            {error}
          </p>
        )}

        <div className="event-dialog__actions">
          <button type="button" className="button" disabled={busy !== null} onClick={cancel}>
            Cancel
          </button>
          <button type="submit" className="button button--primary" disabled={busy !== null}>
            {busy === 'uploading'
              ? 'Uploading...'
              : busy === 'creating'
                ? 'Creating...'
                : 'Create event'}
          </button>
        </div>
      </form>
    </DialogPanel>
  );
}
