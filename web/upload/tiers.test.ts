import { afterEach, describe, expect, it } from 'vitest';
import { pairBatchResults } from './pair-batch-results';
import {
  clearStoredTier,
  fallbackEdgesFor,
  onTierChanged,
  qualityPercent,
  readStoredTier,
  storeTier,
  tierEdge,
  tierForEdge,
  tierPlanFor,
} from './tiers';

afterEach(() => {
  window.localStorage.clear();
});

describe('tiers', () => {
  it.each([
    ['original', null, [6480, 4320, 2160]],
    ['edge_6480', 6480, [4320, 2160]],
    ['edge_4320', 4320, [2160]],
    ['edge_2160', 2160, []],
  ] as const)('%s: edge %s, falls back to %j', (code, edge, fallbacks) => {
    expect(tierEdge(code)).toBe(edge);
    expect(tierForEdge(edge)).toBe(code);
    expect(fallbackEdgesFor(code)).toEqual(fallbacks);
  });

  it('knows no tier for other edges and codes', () => {
    expect(tierForEdge(3000)).toBeUndefined();
    expect(tierEdge('large')).toBeNull();
  });

  it.each([
    [1.7, 100],
    [-0.2, 0],
    [0.75, 75],
    ['0.5', 90],
    [Number.NaN, 90],
    [undefined, 90],
  ])('image quality %s gives %i', (imageQuality, percent) => {
    expect(qualityPercent({ imageQuality })).toBe(percent);
  });

  it('plans original with no stored choice, and the stored tier with the byte ceiling', () => {
    expect(tierPlanFor(readStoredTier(), undefined)).toEqual({
      tier: 'original',
      ceiling: 'original',
      quality: 90,
      byteCeiling: null,
      fallbackEdges: [6480, 4320, 2160],
    });
    storeTier('edge_2160');
    expect(tierPlanFor(readStoredTier(), { maxImageBytes: 5_000_000 })).toMatchObject({
      tier: 'edge_2160',
      byteCeiling: 5_000_000,
      fallbackEdges: [],
    });
  });

  it('ignores a stored value that is no tier, and announces every change', () => {
    window.localStorage.setItem('lumeno.desktop.upload_tier', 'large');
    expect(readStoredTier()).toBeUndefined();
    expect(window.localStorage.getItem('lumeno.desktop.upload_tier')).toBe('large');

    const seen: (string | undefined)[] = [];
    const details: unknown[] = [];
    const stop = onTierChanged(() => seen.push(readStoredTier()));
    const listener = (event: Event) => details.push((event as CustomEvent).detail);
    window.addEventListener('lumeno:upload-tier-changed', listener);
    storeTier('edge_4320');
    clearStoredTier();
    stop();
    window.removeEventListener('lumeno:upload-tier-changed', listener);
    storeTier('edge_6480');
    expect(seen).toEqual(['edge_4320', undefined]);
    expect(details).toEqual(['edge_4320', null]);
  });
});

describe('pairBatchResults', () => {
  const intent = (fileId: string) => ({ fileId, uploadUrl: 'u', headers: {} });

  it('gives accepted intents to the non-rejected items by rank', () => {
    const paired = pairBatchResults(['a', 'b', 'c', 'd'], {
      accepted: [intent('1'), intent('2')],
      rejected: [
        { index: 1, reason: 'Too big.', code: 'FILE_TOO_LARGE' },
        { index: 2, reason: 'Not a photo.' },
      ],
    });
    expect(paired).toEqual([
      { intent: intent('1') },
      { rejection: { reason: 'Too big.', code: 'FILE_TOO_LARGE' } },
      { rejection: { reason: 'Not a photo.' } },
      { intent: intent('2') },
    ]);
  });

  it.each([
    ['too few', { accepted: [intent('1')], rejected: [] }],
    ['too many', { accepted: [intent('1'), intent('2'), intent('3')], rejected: [] }],
    ['no answer', null],
  ])('pairs nothing when the counts differ (%s)', (_, answer) => {
    expect(pairBatchResults(['a', 'b'], answer)).toEqual([{}, {}]);
  });
});
