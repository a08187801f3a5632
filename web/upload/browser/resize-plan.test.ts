// The shrink rules as tables: the tier for an edge, the plan for an image,
// the output format and the output name.
import { describe, expect, it } from 'vitest';
import { outputFormat, outputName, planResize, scaledSize } from './resize-plan';
import { tierForMaxEdge } from './upload-file';

const MB = 1_000_000;

describe('tierForMaxEdge', () => {
  it.each([
    [null, 'original'],
    [Number.NaN, 'original'],
    [Number.POSITIVE_INFINITY, 'original'],
    [8000, 'edge_6480'],
    [6480, 'edge_6480'],
    [5000, 'edge_4320'],
    [2160, 'edge_2160'],
    [1000, 'edge_2160'],
  ] as const)('%s → %s', (edge, tier) => {
    expect(tierForMaxEdge(edge)).toBe(tier);
  });
});

describe('planResize', () => {
  it.each([
    ['no bound', 'original', 8000, 6000, 40 * MB, 'image/jpeg', { reason: 'no-bound' }],
    [
      'unknown size',
      'edge_4320',
      null,
      null,
      40 * MB,
      'image/jpeg',
      { reason: 'unknown-dimensions' },
    ],
    [
      '25 MB within bound',
      'edge_4320',
      4000,
      3000,
      25 * MB,
      'image/jpeg',
      { reason: 'within-bound' },
    ],
    [
      'exactly 30 MiB',
      'edge_4320',
      4320,
      100,
      31_457_280,
      'image/jpeg',
      { reason: 'within-bound' },
    ],
    [
      '35 MB within bound',
      'edge_4320',
      4000,
      3000,
      35 * MB,
      'image/jpeg',
      { kind: 'resize', maxEdge: 4320, quality: 0.9, output: 'jpg', outputMime: 'image/jpeg' },
    ],
    [
      '12 MB PNG over bound',
      'edge_4320',
      8000,
      6000,
      12 * MB,
      'image/png',
      { kind: 'resize', maxEdge: 4320, output: 'png', outputMime: 'image/png' },
    ],
    [
      'portrait over bound',
      'edge_2160',
      3000,
      4000,
      MB,
      ' IMAGE/WEBP ',
      { kind: 'resize', maxEdge: 2160, output: 'png' },
    ],
  ] as const)('%s', (_, tier, width, height, sizeBytes, mimeType, expected) => {
    expect(planResize({ width, height, sizeBytes, mimeType }, tier)).toMatchObject(expected);
  });

  it('uses the given quality over the tier default', () => {
    const plan = planResize(
      { width: 9000, height: 10, sizeBytes: 1, mimeType: 'image/jpeg' },
      'edge_6480',
      0.75,
    );
    expect(plan).toMatchObject({ kind: 'resize', quality: 0.75 });
  });
});

describe('output format and name', () => {
  it.each([
    ['image/jpeg', 'jpg'],
    ['image/JPG', 'jpg'],
    ['image/pjpeg', 'jpg'],
    ['image/png', 'png'],
    ['image/webp', 'png'],
    ['image/heic', 'jpg'],
    ['', 'jpg'],
  ] as const)('%s → %s', (mime, format) => {
    expect(outputFormat(mime)).toBe(format);
  });

  it.each([
    ['IMG_0001.JPG', 'jpg', 'IMG_0001.jpg'],
    ['holiday.final.webp', 'png', 'holiday.final.png'],
    ['no-extension', 'jpg', 'no-extension.jpg'],
    ['.png', 'png', 'photo.png'],
    ['', 'jpg', 'photo.jpg'],
    ['dir.v2/file', 'jpg', 'dir.v2/file.jpg'],
  ] as const)('%s as %s → %s', (name, format, out) => {
    expect(outputName(name, format)).toBe(out);
  });

  it('scales the longest side down to the bound and never up', () => {
    expect(scaledSize(8000, 6000, 4320)).toEqual({ width: 4320, height: 3240 });
    expect(scaledSize(4000, 3000, 4320)).toEqual({ width: 4000, height: 3000 });
    expect(scaledSize(10000, 1, 2160)).toEqual({ width: 2160, height: 1 });
  });
});
