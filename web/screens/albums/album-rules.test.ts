// The album screens' rules as tables: the list filter, permissions, tags,
// PIN digits, acceptance and its summary, and the upload dialog's texts.
import { describe, expect, it } from 'vitest';
import { albumMatches, filtersActive, NO_FILTERS } from './album-filter';
import { permissionsFrom } from './album-permissions';
import type { AlbumRecord, AlbumSettings } from './album-record';
import { isPin, pinDigits } from './pin-rules';
import { rejectionOf, rejectionSummary, sizeText } from './photo-acceptance';
import { addTag } from './tag-rules';
import { addedText, duplicateNotice, failedText, tally } from './upload-texts';

const album: AlbumRecord = {
  id: 'a',
  name: 'Summer Trip',
  description: 'Beach days in Crete',
  visibility: 'private',
  isFavorite: true,
  photoCount: 3,
  coverFileId: null,
  createdAt: '2024-01-01T00:00:00Z',
  updatedAt: '2024-01-01T00:00:00Z',
  ownerId: 'me',
  tags: ['beach', 'family'],
  pinRequired: false,
  isShared: false,
};

describe('album filter', () => {
  it.each([
    [{}, true],
    [{ search: '  SUMMER ' }, true],
    [{ search: 'crete' }, true],
    [{ search: 'winter' }, false],
    [{ favoritesOnly: true }, true],
    [{ visibility: 'public' }, false],
    [{ visibility: 'private' }, true],
    [{ tag: 'beach' }, true],
    [{ tag: 'city' }, false],
  ] as const)('%o → %s', (change, kept) => {
    expect(albumMatches(album, { ...NO_FILTERS, ...change })).toBe(kept);
  });

  it('treats a null description and a blank search as no obstacle', () => {
    expect(albumMatches({ ...album, description: null, tags: undefined }, NO_FILTERS)).toBe(true);
    expect(
      albumMatches({ ...album, isFavorite: false }, { ...NO_FILTERS, favoritesOnly: true }),
    ).toBe(false);
    expect(filtersActive({ ...NO_FILTERS, search: '   ' })).toBe(false);
    expect(filtersActive({ ...NO_FILTERS, tag: 'x' })).toBe(true);
  });
});

describe('permissions', () => {
  const base: AlbumSettings = {
    myRole: 'owner',
    uploadPolicy: 'owner',
    anyoneCanEditMeta: false,
    allowDownload: false,
    allowReshare: false,
    photoVisibility: 'all',
    allowAnonView: true,
    hideFileNames: false,
    viewPlatform: 'all',
    bulkDownloadEnabled: false,
    bulkDownloadPinRequired: false,
    joinPinRequired: false,
    joinRole: 'viewer',
  };
  it.each([
    ['owner', {}, 'upload reshare edit manage download'],
    ['editor', {}, ''],
    ['editor', { anyoneCanEditMeta: true }, 'edit'],
    ['viewer', { anyoneCanEditMeta: true }, ''],
    [
      'viewer',
      { uploadPolicy: 'participants', allowDownload: true, allowReshare: true },
      'upload reshare download',
    ],
    ['stranger', { uploadPolicy: 'participants', allowDownload: true }, ''],
  ] as const)('%s with %o may: %s', (myRole, change, allowed) => {
    const p = permissionsFrom({ ...base, ...change, myRole });
    const granted = [
      p.canUpload && 'upload',
      p.canReshare && 'reshare',
      p.canEditMeta && 'edit',
      p.canManage && 'manage',
      p.canDownload && 'download',
    ].filter(Boolean);
    expect(granted.join(' ')).toBe(allowed);
    expect(p.isMember).toBe(myRole !== 'stranger');
  });

  it('allows nothing before the settings arrive', () => {
    expect(Object.values(permissionsFrom(null)).some(Boolean)).toBe(false);
  });
});

describe('tags', () => {
  it.each([
    [[], 'Vacation ', ['vacation'], 'added'],
    [['vacation'], 'VACATION', ['vacation'], 'duplicate'],
    [[], '   ', [], 'ignored'],
    [[], 'x'.repeat(51), [], 'ignored'],
    [[], 'é'.repeat(50), ['é'.repeat(50)], 'added'],
    [Array.from({ length: 20 }, (_, i) => `t${String(i)}`), 'new', null, 'full'],
  ] as const)('%o + %s', (before, typed, after, outcome) => {
    const result = addTag(before, typed);
    expect(result.outcome).toBe(outcome);
    expect(result.tags).toEqual(after ?? before);
  });
});

describe('PIN digits', () => {
  it.each([
    ['12a3-4', '1234', true],
    ['1234567', '123456', true],
    ['123', '123', false],
    ['', '', false],
  ])('%s keeps %s (a PIN: %s)', (typed, kept, valid) => {
    expect(pinDigits(typed)).toBe(kept);
    expect(isPin(pinDigits(typed))).toBe(valid);
  });
});

describe('acceptance', () => {
  const GiB = 1024 ** 3;
  it.each([
    [{ name: 'a.jpg', size: 10, type: 'image/jpeg' }, null],
    [
      { name: 'n.txt', size: 10, type: 'text/plain' },
      'n.txt is a text file - albums take photos and images only.',
    ],
    [
      { name: 'x', size: 10, type: '' },
      'x is an unrecognised type - albums take photos and images only.',
    ],
    [{ name: '', size: 0, type: 'image/png' }, 'A file has no readable size and was skipped.'],
    [{ name: 'n', size: Number.NaN, type: 'image/png' }, 'n has no readable size and was skipped.'],
    [
      { name: 'big.tif', size: 2.5 * GiB, type: 'image/tiff' },
      'big.tif is 2.50 GB, over the 2.00 GB limit for one file.',
    ],
    [{ name: 'edge.tif', size: 2 * GiB, type: 'image/tiff' }, null],
  ])('%o', (file, message) => {
    expect(rejectionOf(file)?.message ?? null).toBe(message);
  });

  it('sums up what was skipped by reason', () => {
    const r = (name: string, size: number, type: string) => {
      const rejection = rejectionOf({ name, size, type });
      if (rejection === null) throw new Error('accepted');
      return rejection;
    };
    expect(rejectionSummary([])).toBeNull();
    expect(rejectionSummary([r('a.txt', 1, 'text/plain')])).toBe('1 file skipped (1 not images)');
    expect(
      rejectionSummary([
        r('a', 0, 'image/png'),
        r('b', 3 * GiB, 'image/png'),
        r('c', 1, 'video/mp4'),
        r('d', 1, ''),
      ]),
    ).toBe('4 files skipped (2 not images, 1 too large, 1 unreadable)');
    expect(sizeText(1536)).toBe('1.5 KB');
  });
});

describe('upload dialog texts', () => {
  it.each([
    [[], null],
    [['a.jpg'], 'a.jpg is already in this album, so it was skipped.'],
    [['a.jpg', 'b.jpg'], 'a.jpg and b.jpg are already in this album, so they were skipped.'],
    [['a', 'b', 'c'], 'a, b and c are already in this album, so they were skipped.'],
    [['a', 'b', 'c', 'd'], 'a, b, c and 1 more were skipped - this album already has them.'],
  ])('duplicates %o', (names, text) => {
    expect(duplicateNotice(names)).toBe(text);
  });

  it('weighs progress by size, and by count when sizes are zero', () => {
    expect(
      tally([
        { size: 300, status: 'done', progress: 100 },
        { size: 100, status: 'uploading', progress: 50 },
        { size: 600, status: 'queued', progress: 0 },
      ]),
    ).toMatchObject({ percent: 35, done: 1, total: 3, running: true, totalBytes: 1000 });
    expect(
      tally([
        { size: 0, status: 'done', progress: 100 },
        { size: 0, status: 'uploading', progress: 50 },
        { size: 0, status: 'error', progress: 0 },
        { size: 0, status: 'error', progress: 0 },
      ]),
    ).toMatchObject({ percent: 38, failed: 2, running: true });
    expect(tally([{ size: 5, status: 'cancelled', progress: 0 }]).running).toBe(false);
  });

  it('words the closing line', () => {
    expect(addedText(1, 'Trip')).toBe('1 photo added to Trip');
    expect(addedText(4, 'Trip')).toBe('4 photos added to Trip');
    expect(failedText(1)).toBe('1 upload failed');
    expect(failedText(2)).toBe('2 uploads failed');
  });
});
