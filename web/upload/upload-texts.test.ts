import { describe, expect, it } from 'vitest';
import {
  albumAccent,
  followPage,
  sizeText,
  skippedBannerParts,
  uploadedAlbums,
} from './upload-texts';
import { candidate } from './upload-test-kit';
import type { UploadItem } from './upload-types';

describe('upload screen rules', () => {
  it.each([
    // page shown, items before, items after → page shown
    [1, 80, 90, 2],
    [0, 80, 90, 0],
    // A new list opens on its first page, where its photos start going up, not on its last.
    [0, 0, 41, 0],
    [0, 0, 400, 0],
    [2, 90, 0, 0],
  ])('page %i of %i items, now %i → page %i', (page, before, after, expected) => {
    expect(followPage(page, before, after)).toBe(expected);
  });

  it.each([
    [[], 1, { total: '1 file skipped', detail: ' 1 not a photo' }],
    [
      [
        { name: 'a.cr2', reason: 'RAW' },
        { name: 'b.nef', reason: 'RAW' },
      ],
      1,
      { total: '3 files skipped', detail: ' 1 not a photo, 2 unsupported' },
    ],
    [[{ name: 'a.tif', reason: 'TIFF' }], 0, { total: '1 file skipped', detail: ' 1 unsupported' }],
    [[], 0, null],
  ])('skipped banner for %j and %i ignored', (skipped, ignored, expected) => {
    expect(skippedBannerParts(skipped, ignored)).toEqual(expected);
  });

  it('sizes and colours', () => {
    expect([1023, 1024, 1536, 1048576, 5 * 1048576 + 1].map(sizeText)).toEqual([
      '1023 B',
      '1.0 KB',
      '1.5 KB',
      '1.0 MB',
      '5.0 MB',
    ]);
    // h = 97 for "a" (97 mod 6 = 1); h wraps as an unsigned 32-bit number for long ids.
    expect(albumAccent('a')).toBe('gallery');
    expect(albumAccent('')).toBe('events');
    expect(albumAccent('ab')).toBe('photobooks');
    expect(albumAccent('album-7f3a9c2e-5b1d-4e8f-9a6b-0c2d4e6f8a1b')).toBe('gallery');
  });

  it("counts the albums the uploaded photos went to, a watched folder's own among them", () => {
    const item = (state: UploadItem['state'], albumId?: string): UploadItem => ({
      id: String(Math.random()),
      candidate: candidate('a.jpg'),
      state,
      progress: 0,
      ...(albumId === undefined ? {} : { target: { albumId } }),
    });
    expect([...uploadedAlbums([item('done'), item('done', 'a1')], 'a1')]).toEqual(['a1']);
    expect(uploadedAlbums([item('done'), item('done', 'w2'), item('error', 'w3')], 'a1').size).toBe(
      2,
    );
  });
});
