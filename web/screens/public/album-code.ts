// Album codes as guests type them: letters without look-alikes and digits,
// eight of them; spaces and hyphens are ignored and case does not matter.

const CODE_PATTERN = /^[A-HJKMNP-Z2-9]{8}$/;

/** The code in its canonical form, or null when the text cannot be one. */
export function normalAlbumCode(typed: string): string | null {
  const code = typed.replace(/[\s-]/g, '').toUpperCase();
  return CODE_PATTERN.test(code) ? code : null;
}
