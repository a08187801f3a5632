// A QR code of an address, drawn as SVG: error-correction level M, the
// smallest version that holds the text, dark modules on white, one unit per
// module, with the standard four-module quiet zone around it.
import qrcode from 'qrcode-generator';
import { useMemo } from 'react';

export const QR_DARK = '#14213d';
export const QR_LIGHT = '#ffffff';
const QUIET_ZONE = 4;

/** Rows of modules, true for dark. The text must be ASCII (addresses from URL.href are). */
export function qrModules(text: string): boolean[][] {
  // Type number 0 lets the encoder pick the smallest version that fits.
  const code = qrcode(0, 'M');
  code.addData(text, 'Byte');
  code.make();
  const count = code.getModuleCount();
  return Array.from({ length: count }, (_, row) =>
    Array.from({ length: count }, (_, col) => code.isDark(row, col)),
  );
}

function modulePath(modules: readonly (readonly boolean[])[]): string {
  const parts: string[] = [];
  modules.forEach((row, y) => {
    row.forEach((dark, x) => {
      if (dark) parts.push(`M${String(x + QUIET_ZONE)} ${String(y + QUIET_ZONE)}h1v1h-1z`);
    });
  });
  return parts.join('');
}

export interface QrCodeProps {
  value: string;
  label: string;
  /** Drawn size in CSS pixels. */
  size?: number;
}

export function QrCode({ value, label, size = 208 }: QrCodeProps) {
  const { side, path } = useMemo(() => {
    const modules = qrModules(value);
    return { side: modules.length + 2 * QUIET_ZONE, path: modulePath(modules) };
  }, [value]);
  return (
    <svg
      role="img"
      aria-label={label}
      width={size}
      height={size}
      viewBox={`0 0 ${String(side)} ${String(side)}`}
      shapeRendering="crispEdges"
      className="qr-code"
    >
      <rect width={side} height={side} fill={QR_LIGHT} />
      <path d={path} fill={QR_DARK} />
    </svg>
  );
}
