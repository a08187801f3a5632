// Zoom steps and ends, wrap-around and the index after a removal.
import { describe, expect, it } from 'vitest';
import { indexAfterRemoval, wrapIndex, zoomIn, zoomOut } from './viewer-rules';

describe('viewer rules', () => {
  it('zooms in steps of 0.5 between 1 and 4', () => {
    const ups = [1];
    for (let i = 0; i < 7; i += 1) ups.push(zoomIn(ups[ups.length - 1] ?? 1));
    expect(ups).toEqual([1, 1.5, 2, 2.5, 3, 3.5, 4, 4]);
    expect(zoomOut(1)).toBe(1);
    expect(zoomOut(1.3)).toBe(1);
    expect(zoomOut(4)).toBe(3.5);
  });

  it.each([
    [5, 5, 0],
    [-1, 5, 4],
    [2, 5, 2],
    [0, 0, 0],
  ])('wraps %i of %i to %i', (index, count, expected) => {
    expect(wrapIndex(index, count)).toBe(expected);
  });

  it.each([
    [0, 1, null],
    [2, 3, 1],
    [0, 3, 0],
    [1, 3, 1],
  ])('after removing %i of %i shows %s', (index, count, expected) => {
    expect(indexAfterRemoval(index, count)).toBe(expected);
  });
});
