// The four upload sizes, how one becomes the engine's transform parameters,
// and the device's stored choice with the window event that announces it.
import { emitWindowEvent, onWindowEvent, STORAGE_KEYS, WINDOW_EVENTS } from '../core';

export type TierCode = 'original' | 'edge_6480' | 'edge_4320' | 'edge_2160';

export interface Tier {
  code: TierCode;
  label: string;
  maxEdge: number | null;
  hint: string;
}

/** In size order: "smaller" means later in this list. */
export const TIERS: readonly Tier[] = [
  { code: 'original', label: 'Original', maxEdge: null, hint: 'Full size, untouched' },
  { code: 'edge_6480', label: '6480 px', maxEdge: 6480, hint: 'Longest side up to 6480 px' },
  { code: 'edge_4320', label: '4320 px', maxEdge: 4320, hint: 'Longest side up to 4320 px' },
  { code: 'edge_2160', label: '2160 px', maxEdge: 2160, hint: 'Longest side up to 2160 px' },
];

const DEFAULT_QUALITY = 90;

export interface TierPlan {
  tier: TierCode;
  /** The highest tier; an intent at this tier carries no resolution code. */
  ceiling: TierCode;
  quality: number;
  byteCeiling: number | null;
  fallbackEdges: readonly number[];
}

export interface UploadLimits {
  imageQuality?: unknown;
  maxImageBytes?: unknown;
}

export function isTierCode(value: unknown): value is TierCode {
  return TIERS.some((tier) => tier.code === value);
}

export function tierLabel(code: TierCode): string {
  return TIERS.find((tier) => tier.code === code)?.label ?? code;
}

export function tierEdge(code: string): number | null {
  return TIERS.find((tier) => tier.code === code)?.maxEdge ?? null;
}

export function tierForEdge(edge: number | null): TierCode | undefined {
  if (edge === null) return 'original';
  return TIERS.find((tier) => tier.maxEdge === edge)?.code;
}

export function qualityPercent(limits: UploadLimits | null | undefined): number {
  const quality = limits?.imageQuality;
  if (typeof quality !== 'number' || !Number.isFinite(quality)) return DEFAULT_QUALITY;
  return Math.round(Math.min(1, Math.max(0, quality)) * 100);
}

function byteCeilingOf(limits: UploadLimits | null | undefined): number | null {
  const bytes = limits?.maxImageBytes;
  return typeof bytes === 'number' && Number.isFinite(bytes) && bytes > 0 ? bytes : null;
}

export function fallbackEdgesFor(code: TierCode): number[] {
  const at = TIERS.findIndex((tier) => tier.code === code);
  return TIERS.slice(at + 1).flatMap((tier) => (tier.maxEdge === null ? [] : [tier.maxEdge]));
}

export function tierPlanFor(
  stored: TierCode | undefined,
  limits: UploadLimits | null | undefined,
): TierPlan {
  const tier = stored ?? 'original';
  return {
    tier,
    ceiling: 'original',
    quality: qualityPercent(limits),
    byteCeiling: byteCeilingOf(limits),
    fallbackEdges: fallbackEdgesFor(tier),
  };
}

export function readStoredTier(): TierCode | undefined {
  try {
    const value = window.localStorage.getItem(STORAGE_KEYS.uploadTier);
    return isTierCode(value) ? value : undefined;
  } catch {
    return undefined;
  }
}

export function storeTier(code: TierCode): void {
  try {
    window.localStorage.setItem(STORAGE_KEYS.uploadTier, code);
  } catch {
    // The open screens still follow the event; the choice just is not kept.
  }
  emitWindowEvent(WINDOW_EVENTS.uploadTierChanged, code);
}

export function clearStoredTier(): void {
  try {
    window.localStorage.removeItem(STORAGE_KEYS.uploadTier);
  } catch {
    // As for storeTier: the event still goes out.
  }
  emitWindowEvent(WINDOW_EVENTS.uploadTierChanged, null);
}

/** The callback re-reads the stored value itself; returns the unsubscribe function. */
export function onTierChanged(callback: () => void): () => void {
  return onWindowEvent(WINDOW_EVENTS.uploadTierChanged, () => {
    callback();
  });
}
