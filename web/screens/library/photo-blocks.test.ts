// Column counts as CSS auto-fill would give them, and blocks that only ever end
// short at the end of the list (a short block in the middle would leave a gap).
import { describe, expect, it } from 'vitest';
import { BLOCK_ROWS, measureGrid, photoBlocks } from './photo-blocks';
import { photos } from './library-test-kit';

describe('measureGrid', () => {
  it.each([
    // width, columns, tile edge: two tiles and a gap need 150 + 10 + 150
    [310, 2, 150],
    [309.9, 1, 309.9],
    [1000, 6, (1000 - 5 * 10) / 6],
    // Narrower than one tile: one column that keeps its minimum, as minmax() does.
    [120, 1, 150],
    [0, 1, 150],
  ])('fits %f px as %i columns', (width, columns, tile) => {
    const grid = measureGrid(width, 150, 10);
    expect(grid.columns).toBe(columns);
    expect(grid.tile).toBeCloseTo(tile);
  });
});

describe('photoBlocks', () => {
  it('cuts whole rows in order and ends short only at the end', () => {
    const files = photos(450);
    const blocks = photoBlocks(files, 7);
    const full = 7 * BLOCK_ROWS;
    expect(blocks.map((b) => b.files.length)).toEqual([full, full, full, full, full, full, 30]);
    expect(blocks.flatMap((b) => b.files)).toEqual(files);
    expect(blocks.map((b) => b.offset)).toEqual([0, 70, 140, 210, 280, 350, 420]);
    // 30 photos in rows of 7: four full rows and one of two.
    expect(blocks.map((b) => b.rows)).toEqual([10, 10, 10, 10, 10, 10, 5]);
    expect(photoBlocks([], 7)).toEqual([]);
  });
});
