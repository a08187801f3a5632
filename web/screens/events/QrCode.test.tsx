// The drawn QR code read back by an independent decoder: the exact address,
// in the smallest version that level M allows.
import { render, screen } from '@testing-library/react';
import jsQR from 'jsqr';
import { describe, expect, it } from 'vitest';
import { QR_DARK, QR_LIGHT, QrCode } from './QrCode';

const SCALE = 4;

function rgb(hex: string): [number, number, number] {
  const value = Number.parseInt(hex.slice(1), 16);
  return [(value >> 16) & 255, (value >> 8) & 255, value & 255];
}

/** Paints the SVG's background and module path into an RGBA bitmap and decodes it. */
function decodeDrawn(svg: SVGElement) {
  const side = Number(svg.getAttribute('viewBox')?.split(' ')[2]);
  const background = svg.querySelector('rect')?.getAttribute('fill') ?? '';
  const path = svg.querySelector('path');
  const width = side * SCALE;
  const pixels = new Uint8ClampedArray(width * width * 4);
  const paint = (x: number, y: number, colour: [number, number, number]) => {
    for (let dy = 0; dy < SCALE; dy += 1) {
      for (let dx = 0; dx < SCALE; dx += 1) {
        const at = ((y * SCALE + dy) * width + x * SCALE + dx) * 4;
        pixels.set([...colour, 255], at);
      }
    }
  };
  for (let y = 0; y < side; y += 1) for (let x = 0; x < side; x += 1) paint(x, y, rgb(background));
  const dark = rgb(path?.getAttribute('fill') ?? '');
  for (const [, x, y] of (path?.getAttribute('d') ?? '').matchAll(/M(\d+) (\d+)h1v1h-1z/g)) {
    paint(Number(x), Number(y), dark);
  }
  return jsQR(pixels, width, width);
}

describe('QrCode', () => {
  it.each([
    // 25 bytes: version 2 at level M.
    ['http://127.0.0.1:3000/e/x', 2],
    // 50 bytes: version 3 would hold it at level L, version 5 at Q; level M needs 4.
    [`https://photos.example/e/${'a1'.repeat(12)}x`, 4],
  ])('draws %s so that it decodes back, in version %i', (address, version) => {
    render(<QrCode value={address} label="Event link QR code" />);
    const svg = screen.getByRole('img', { name: 'Event link QR code' });
    expect(svg.querySelector('path')).toHaveAttribute('fill', QR_DARK);
    expect(svg.querySelector('rect')).toHaveAttribute('fill', QR_LIGHT);
    // One unit per module plus the quiet zone of four on each side.
    expect(svg.getAttribute('viewBox')).toBe(
      `0 0 ${String(17 + 4 * version + 8)} ${String(17 + 4 * version + 8)}`,
    );
    const decoded = decodeDrawn(svg as unknown as SVGElement);
    expect(decoded?.data).toBe(address);
    expect(decoded?.version).toBe(version);
  });
});
