// A capture time as the photo's viewer shows it: the clock the camera read,
// in the viewer's local format, whatever zone the camera was in (a shot at
// 09:00 in Lisbon reads 09:00 everywhere); a time without an offset is that
// clock already.

const CLOCK = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})/;

export function takenDateTime(takenAt: string | null | undefined): string {
  const parts = CLOCK.exec(takenAt ?? '');
  if (parts === null) return '';
  const [year, month, day, hour, minute, second] = parts.slice(1).map(Number) as [
    number,
    number,
    number,
    number,
    number,
    number,
  ];
  const clock = new Date(year, month - 1, day, hour, minute, second);
  // Date() accepts 2023-02-30 as 2 March; the service never sends such a date, but a guess is worse than nothing.
  if (clock.getMonth() !== month - 1 || clock.getDate() !== day) return '';
  return clock.toLocaleString();
}
