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
  it('cuts whole rows in order, gives each block its height, and ends short only at the end', () => {
    const files = photos(450);
    const grid = { columns: 7, tile: 100, gap: 10 };
    const blocks = photoBlocks(files, grid);
    const full = 7 * BLOCK_ROWS;
    expect(blocks.map((b) => b.files.length)).toEqual([full, full, full, full, full, full, 30]);
    expect(blocks.flatMap((b) => b.files)).toEqual(files);
    expect(blocks.map((b) => b.offset)).toEqual([0, 70, 140, 210, 280, 350, 420]);
    expect(blocks[0]?.height).toBe(BLOCK_ROWS * 100 + (BLOCK_ROWS - 1) * 10);
    // 30 photos in rows of 7: four full rows and one of two.
    expect(blocks[6]?.height).toBe(5 * 100 + 4 * 10);
    expect(photoBlocks([], grid)).toEqual([]);
  });
});
