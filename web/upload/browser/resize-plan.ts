// Planning how one image is shrunk before an in-page upload: whether it can
// go as it is, and otherwise at which bound, quality and output format. Pure,
// so the rules can be checked without a canvas.
import { tierEdge, type TierCode } from '../tiers';

/** An image that may pass through unchanged, or a shrunk result, is at most this large (30 MiB). */
export const MAX_IMAGE_BYTES = 31_457_280;

export const DEFAULT_TIER: TierCode = 'edge_4320';

export type OutputFormat = 'jpg' | 'png';

export type PassthroughReason = 'no-bound' | 'unknown-dimensions' | 'within-bound';

export type ResizePlan =
  | { kind: 'passthrough'; reason: PassthroughReason }
  | {
      kind: 'resize';
      tier: TierCode;
      maxEdge: number;
      /** A fraction 0 to 1; PNG output ignores it. */
      quality: number;
      output: OutputFormat;
      outputMime: 'image/jpeg' | 'image/png';
    };

export interface ImageFacts {
  width: number | null;
  height: number | null;
  sizeBytes: number;
  mimeType: string;
}

export function defaultQuality(tier: TierCode): number {
  return tier === 'original' ? 1 : 0.9;
}

export function outputFormat(mimeType: string): OutputFormat {
  const type = mimeType.trim().toLowerCase();
  return type === 'image/png' || type === 'image/webp' ? 'png' : 'jpg';
}

/** The input name without its last extension ("photo" when nothing is left), then the format. */
export function outputName(name: string, format: OutputFormat): string {
  const stem = name.replace(/\.[^./\\]+$/, '');
  return `${stem === '' ? 'photo' : stem}.${format}`;
}

export function planResize(image: ImageFacts, tier: TierCode, quality?: number): ResizePlan {
  const bound = tierEdge(tier);
  if (bound === null) return { kind: 'passthrough', reason: 'no-bound' };
  const { width, height } = image;
  if (width === null || height === null || !(width > 0) || !(height > 0)) {
    return { kind: 'passthrough', reason: 'unknown-dimensions' };
  }
  if (Math.max(width, height) <= bound && image.sizeBytes <= MAX_IMAGE_BYTES) {
    return { kind: 'passthrough', reason: 'within-bound' };
  }
  const output = outputFormat(image.mimeType);
  return {
    kind: 'resize',
    tier,
    maxEdge: bound,
    quality: quality ?? defaultQuality(tier),
    output,
    outputMime: output === 'png' ? 'image/png' : 'image/jpeg',
  };
}

/** The drawn size: the longest side brought down to the bound, never up. */
export function scaledSize(
  width: number,
  height: number,
  maxEdge: number,
): { width: number; height: number } {
  const longest = Math.max(width, height);
  const scale = longest > maxEdge ? maxEdge / longest : 1;
  return {
    width: Math.max(1, Math.round(width * scale)),
    height: Math.max(1, Math.round(height * scale)),
  };
}
