import { describe, expect, it } from 'vitest';
import { declaredFileName, hasUnreadableName } from './declared-name';

const encoder = new TextEncoder();

describe('declaredFileName', () => {
  it.each([
    ['IMG_0001.jpg', 'IMG_0001.jpg'],
    ['two\nlines.jpg', 'two lines.jpg'],
    ['tab\there .jpg', 'tab here.jpg'],
    ['back\\slash.png', 'back slash.png'],
    ['\u0007.jpg', 'photo.jpg'],
    ['caf\u00e9 \ufffd.heic', 'caf\u00e9 \ufffd.heic'],
    ['no extension', 'no extension'],
  ])('%j is declared as %j', (name, declared) => {
    expect(declaredFileName(name)).toBe(declared);
  });

  it('cuts a long name between characters before its extension, within 255 bytes', () => {
    const name = `${'\u00e9'.repeat(130)}.jpg`;
    const declared = declaredFileName(name);
    expect(encoder.encode(declared).length).toBeLessThanOrEqual(255);
    expect(declared).toBe(`${'\u00e9'.repeat(125)}.jpg`);
    const ascii = declaredFileName(`${'a'.repeat(300)}.jpeg`);
    expect(ascii).toBe(`${'a'.repeat(250)}.jpeg`);
  });

  it('knows a name that reached the page without its odd bytes', () => {
    expect(hasUnreadableName('/photos/bad\ufffd.jpg')).toBe(true);
    expect(hasUnreadableName('/photos/caf\u00e9.jpg')).toBe(false);
  });
});
