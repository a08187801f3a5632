// Shrinking one image in the page before it is uploaded: decode it to learn
// its size, plan, then draw it smaller on a canvas and encode it, stepping
// down the tier ladder until the result fits. Any failure keeps the original.
import { tierEdge, TIERS, type TierCode } from '../tiers';
import { MAX_IMAGE_BYTES, outputName, planResize, scaledSize } from './resize-plan';

export interface DecodedImage {
  width: number;
  height: number;
  source: CanvasImageSource;
  close: () => void;
}

/** The page facilities behind shrinking; tests hand in their own. */
export interface ImageKit {
  /** Null when the page cannot decode the file. */
  decode: (file: Blob) => Promise<DecodedImage | null>;
  /** Null when there is no 2D canvas or encoding fails. */
  encode: (
    image: DecodedImage,
    width: number,
    height: number,
    mimeType: string,
    quality: number | undefined,
  ) => Promise<Blob | null>;
}

async function decodeInPage(file: Blob): Promise<DecodedImage | null> {
  if (typeof createImageBitmap !== 'function') return null;
  try {
    // EXIF orientation is applied, so width and height are the upright ones.
    const bitmap = await createImageBitmap(file, { imageOrientation: 'from-image' });
    return {
      width: bitmap.width,
      height: bitmap.height,
      source: bitmap,
      close: () => {
        bitmap.close();
      },
    };
  } catch {
    return null;
  }
}

function canvasOf(width: number, height: number): OffscreenCanvas | HTMLCanvasElement | null {
  if (typeof OffscreenCanvas === 'function') return new OffscreenCanvas(width, height);
  if (typeof document === 'undefined') return null;
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

async function encodeInPage(
  image: DecodedImage,
  width: number,
  height: number,
  mimeType: string,
  quality: number | undefined,
): Promise<Blob | null> {
  const canvas = canvasOf(width, height);
  const context = canvas?.getContext('2d');
  if (canvas === null || context === null || context === undefined) return null;
  try {
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'high';
    context.drawImage(image.source, 0, 0, width, height);
    if (canvas instanceof HTMLCanvasElement) {
      return await new Promise<Blob | null>((resolve) => {
        canvas.toBlob(resolve, mimeType, quality);
      });
    }
    return await canvas.convertToBlob(
      quality === undefined ? { type: mimeType } : { type: mimeType, quality },
    );
  } catch {
    return null;
  }
}

export const pageImageKit: ImageKit = { decode: decodeInPage, encode: encodeInPage };

/** The given tier and every smaller one, in order. */
function ladderFrom(tier: TierCode): TierCode[] {
  const at = TIERS.findIndex((t) => t.code === tier);
  return TIERS.slice(Math.max(0, at)).map((t) => t.code);
}

/** The file to upload: a shrunk copy when one fits, else the file itself. */
export async function shrinkImage(
  file: File,
  tier: TierCode,
  quality: number | undefined,
  kit: ImageKit = pageImageKit,
): Promise<File> {
  // An unbounded tier passes everything through; no need to decode for that.
  if (tierEdge(tier) === null) return file;

  const image = await kit.decode(file).catch(() => null);
  try {
    const facts = {
      width: image?.width ?? null,
      height: image?.height ?? null,
      sizeBytes: file.size,
      mimeType: file.type,
    };
    if (image === null || planResize(facts, tier, quality).kind === 'passthrough') return file;
    for (const step of ladderFrom(tier)) {
      const plan = planResize(facts, step, quality);
      if (plan.kind !== 'resize') continue;
      const size = scaledSize(image.width, image.height, plan.maxEdge);
      const scaled = size.width !== image.width || size.height !== image.height;
      const blob = await kit
        .encode(
          image,
          size.width,
          size.height,
          plan.outputMime,
          plan.output === 'jpg' ? plan.quality : undefined,
        )
        .catch(() => null);
      if (blob === null) continue;
      // A copy is never bigger than its source: a drawn-smaller one that came out bigger (a WebP
      // as PNG) sends the source; re-encoding at the same size only helps when it is smaller.
      if (blob.size >= file.size) {
        if (scaled) return file;
        continue;
      }
      if (blob.size > MAX_IMAGE_BYTES) continue;
      return new File([blob], outputName(file.name, plan.output), {
        type: plan.outputMime,
        lastModified: file.lastModified,
      });
    }
    return file;
  } finally {
    image?.close();
  }
}
