// The viewer's arithmetic: zoom steps and ends, wrap-around, and where it
// goes after the shown photo is removed.

export const ZOOM_MIN = 1;
export const ZOOM_MAX = 4;
const ZOOM_STEP = 0.5;

const twoDecimals = (n: number) => Math.round(n * 100) / 100;

export function zoomIn(zoom: number): number {
  return Math.min(ZOOM_MAX, twoDecimals(zoom + ZOOM_STEP));
}

export function zoomOut(zoom: number): number {
  return Math.max(ZOOM_MIN, twoDecimals(zoom - ZOOM_STEP));
}

export function wrapIndex(index: number, count: number): number {
  if (count <= 0) return 0;
  return ((index % count) + count) % count;
}

/** The index to show once the photo at `index` of `count` is gone; null when none is left. */
export function indexAfterRemoval(index: number, count: number): number | null {
  if (count <= 1) return null;
  return index >= count - 1 ? count - 2 : index;
}
