// SHA-256 of a page file, as 64 lower-case hex digits, computed in the page.
// The digest needs the whole file in memory, so very large files get none
// (they are then neither duplicate-checked nor carry a hash).

export const MAX_HASHED_BYTES = 512 * 1024 * 1024;

export async function sha256Hex(file: Blob): Promise<string | null> {
  if (file.size > MAX_HASHED_BYTES || typeof crypto === 'undefined' || !('subtle' in crypto)) {
    return null;
  }
  try {
    const digest = await crypto.subtle.digest('SHA-256', await file.arrayBuffer());
    return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
  } catch {
    return null;
  }
}

export function isSha256Hex(value: string | null | undefined): value is string {
  return typeof value === 'string' && /^[0-9a-f]{64}$/.test(value);
}
