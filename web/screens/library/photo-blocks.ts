// The library grid cut into blocks of whole rows. Each block is a grid of its
// own that the browser lays out, paints and hit-tests only near the viewport
// (content-visibility), so the work of a frame while scrolling, or of a
// thumbnail arriving, is that of a block and not of every tile in the library.
// A block holds whole rows, or its last row would end short and leave a gap
// in the middle of the grid; hence the column count comes from the measured
// width rather than from the browser's auto-fill.
import type { FileRecord } from './file-record';

/** Rows per block: about two screens of tiles, so a handful of blocks is ever rendered. */
export const BLOCK_ROWS = 10;

export interface GridMeasure {
  columns: number;
  /** A tile's edge in CSS pixels; tiles are square. */
  tile: number;
}

export interface PhotoBlock {
  /** Index of the block's first photo in the whole list. */
  offset: number;
  files: FileRecord[];
  /** Its rows, from which the stylesheet gives a skipped block the height it will have. */
  rows: number;
}

/** As many columns of at least `tileMin` as fit in `width`, as CSS auto-fill counts them. */
export function measureGrid(width: number, tileMin: number, gap: number): GridMeasure {
  const columns = Math.max(1, Math.floor((width + gap) / (tileMin + gap)));
  const tile = Math.max(tileMin, (width - (columns - 1) * gap) / columns);
  return { columns, tile };
}

export function photoBlocks(files: readonly FileRecord[], columns: number): PhotoBlock[] {
  const perBlock = columns * BLOCK_ROWS;
  const blocks: PhotoBlock[] = [];
  for (let offset = 0; offset < files.length; offset += perBlock) {
    const slice = files.slice(offset, offset + perBlock);
    blocks.push({ offset, files: slice, rows: Math.ceil(slice.length / columns) });
  }
  return blocks;
}
