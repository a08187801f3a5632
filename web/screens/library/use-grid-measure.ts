// The library grid's columns and tile size, read from the grid's own box: on
// attach (during the commit, so the first frame already has whole-row blocks)
// and again whenever the box is resized.
import { useCallback, useState } from 'react';
import { flushSync } from 'react-dom';
import { measureGrid, type GridMeasure } from './photo-blocks';

/** What the grid falls back to where nothing has been measured (no layout, as in jsdom). */
const TILE_MIN_PX = 150;

function read(element: HTMLElement): GridMeasure {
  const style = getComputedStyle(element);
  const tileMin = parseFloat(style.getPropertyValue('--photo-tile-min'));
  const gap = parseFloat(style.rowGap);
  return measureGrid(
    element.getBoundingClientRect().width,
    Number.isFinite(tileMin) ? tileMin : TILE_MIN_PX,
    Number.isFinite(gap) ? gap : 0,
  );
}

const same = (a: GridMeasure | null, b: GridMeasure) =>
  a !== null && a.columns === b.columns && a.tile === b.tile;

/** A ref for the grid's container and its last measure; null until it was first attached. */
export function useGridMeasure(): [
  (element: HTMLElement | null) => (() => void) | undefined,
  GridMeasure | null,
] {
  const [measure, setMeasure] = useState<GridMeasure | null>(null);
  const ref = useCallback((element: HTMLElement | null) => {
    if (element === null) return undefined;
    const update = () => {
      const next = read(element);
      setMeasure((known) => (same(known, next) ? known : next));
    };
    update();
    if (typeof ResizeObserver === 'undefined') return undefined;
    // Rendered before the frame is painted, so the grid never shows a frame with
    // the old width's columns.
    const observer = new ResizeObserver(() => {
      flushSync(update);
    });
    observer.observe(element);
    return () => {
      observer.disconnect();
    };
  }, []);
  return [ref, measure];
}
