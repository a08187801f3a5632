// The "New event" form: its checks and the body it sends.

export interface EventForm {
  name: string;
  /** Local date and time as a datetime-local field holds it ("2031-05-04T14:30"), or "". */
  startsAt: string;
  endsAt: string;
  location: string;
  description: string;
  eventType: string;
}

export const EMPTY_EVENT_FORM: EventForm = {
  name: '',
  startsAt: '',
  endsAt: '',
  location: '',
  description: '',
  eventType: '',
};

function isoOf(local: string): string | null {
  if (local === '') return null;
  const date = new Date(local);
  return Number.isNaN(date.getTime()) ? null : date.toISOString();
}

/** The first problem of the form, or null when it may be sent. */
export function eventFormProblem(form: EventForm): string | null {
  if (form.name.trim() === '') return 'Give the event a name.';
  const start = isoOf(form.startsAt);
  const end = isoOf(form.endsAt);
  if (start !== null && end !== null && end < start) {
    return 'The end date cannot be before the start date.';
  }
  return null;
}

/** The trimmed fields that are not empty, dates in ISO 8601, and the cover. */
export function createEventBody(form: EventForm, coverFileId: string | null) {
  const body: Record<string, string> = { name: form.name.trim() };
  for (const key of ['description', 'eventType', 'location'] as const) {
    const value = form[key].trim();
    if (value !== '') body[key] = value;
  }
  for (const key of ['startsAt', 'endsAt'] as const) {
    const iso = isoOf(form[key]);
    if (iso !== null) body[key] = iso;
  }
  if (coverFileId !== null) body.coverFileId = coverFileId;
  return body;
}
