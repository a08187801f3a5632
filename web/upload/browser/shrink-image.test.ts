// Shrinking with a fake canvas: what is drawn at which size, the tier ladder
// and every way of falling back to the original file.
import { describe, expect, it, vi } from 'vitest';
import { shrinkImage, type ImageKit } from './shrink-image';

const MB = 1_000_000;

function fileOf(name: string, type: string, size: number): File {
  const file = new File(['x'], name, { type, lastModified: 1234 });
  Object.defineProperty(file, 'size', { value: size });
  return file;
}

/** A kit whose decoder reports the given size and whose encoder makes blobs of `sizes` in turn. */
function kit(width: number | null, height: number, sizes: (number | null)[]) {
  const encode = vi.fn((_image: unknown, _w: number, _h: number, type: string) => {
    const size = sizes.shift();
    if (size === null || size === undefined) return Promise.resolve(null);
    const blob = new Blob(['y'], { type });
    Object.defineProperty(blob, 'size', { value: size });
    return Promise.resolve(blob);
  });
  const close = vi.fn();
  const decode = vi.fn(() =>
    Promise.resolve(width === null ? null : { width, height, source: {} as ImageBitmap, close }),
  );
  return { kit: { decode, encode } as ImageKit, decode, encode, close };
}

describe('shrinkImage', () => {
  it('turns a 12 MB PNG of 8000×6000 into a 4320×3240 PNG with the same stem', async () => {
    const k = kit(8000, 6000, [5 * MB]);
    const out = await shrinkImage(
      fileOf('big.png', 'image/png', 12 * MB),
      'edge_4320',
      undefined,
      k.kit,
    );
    expect(k.encode).toHaveBeenCalledWith(expect.anything(), 4320, 3240, 'image/png', undefined);
    expect(out.name).toBe('big.png');
    expect(out.type).toBe('image/png');
    expect(out.lastModified).toBe(1234);
    expect(k.close).toHaveBeenCalled();
  });

  it('re-encodes a WebP as PNG', async () => {
    const k = kit(5000, 5000, [MB]);
    const out = await shrinkImage(fileOf('a.webp', 'image/webp', 3 * MB), 'edge_2160', 0.8, k.kit);
    expect(out.name).toBe('a.png');
    expect(k.encode).toHaveBeenCalledWith(expect.anything(), 2160, 2160, 'image/png', undefined);
  });

  it('sends the source when the shrunk copy would be bigger than it', async () => {
    // A 5.5 MB WebP drawn smaller as PNG came to 30.4 MB.
    const k = kit(6000, 4000, [30.4 * MB, MB]);
    const input = fileOf('wide.webp', 'image/webp', 5.5 * MB);
    expect(await shrinkImage(input, 'edge_4320', 0.8, k.kit)).toBe(input);
    expect(k.encode).toHaveBeenCalledTimes(1);
  });

  it('passes a 25 MB 4000×3000 JPEG through without encoding', async () => {
    const k = kit(4000, 3000, []);
    const input = fileOf('p.jpg', 'image/jpeg', 25 * MB);
    expect(await shrinkImage(input, 'edge_4320', undefined, k.kit)).toBe(input);
    expect(k.encode).not.toHaveBeenCalled();
  });

  it('re-encodes a 35 MB 4000×3000 JPEG at 0.9 without scaling when that is smaller', async () => {
    const k = kit(4000, 3000, [20 * MB]);
    const out = await shrinkImage(
      fileOf('p.jpeg', 'image/jpeg', 35 * MB),
      'edge_4320',
      undefined,
      k.kit,
    );
    expect(k.encode).toHaveBeenCalledWith(expect.anything(), 4000, 3000, 'image/jpeg', 0.9);
    expect(out.name).toBe('p.jpg');
  });

  it.each([
    ['not smaller', 36 * MB],
    ['over 30 MiB', 32 * MB],
    ['no result', null],
  ])('steps down to 2160 px when the same-size result is %s', async (_, first) => {
    const k = kit(4000, 3000, [first, 4 * MB]);
    const input = fileOf('p.jpg', 'image/jpeg', 35 * MB);
    const out = await shrinkImage(input, 'edge_4320', undefined, k.kit);
    expect(k.encode).toHaveBeenLastCalledWith(expect.anything(), 2160, 1620, 'image/jpeg', 0.9);
    expect(out).not.toBe(input);
    expect(out.type).toBe('image/jpeg');
  });

  it('keeps the original when no tier gives a result that fits', async () => {
    const k = kit(9000, 6000, [40 * MB, 40 * MB, 40 * MB]);
    const input = fileOf('huge.jpg', 'image/jpeg', 80 * MB);
    expect(await shrinkImage(input, 'edge_6480', undefined, k.kit)).toBe(input);
    expect(k.encode).toHaveBeenCalledTimes(3);
  });

  it('keeps the original when the page cannot decode it, and decodes nothing for "original"', async () => {
    const undecodable = kit(null, 0, []);
    const input = fileOf('x.heic', 'image/heic', 40 * MB);
    expect(await shrinkImage(input, 'edge_4320', undefined, undecodable.kit)).toBe(input);
    const unbounded = kit(9000, 9000, []);
    expect(await shrinkImage(input, 'original', undefined, unbounded.kit)).toBe(input);
    expect(unbounded.decode).not.toHaveBeenCalled();
  });
});
