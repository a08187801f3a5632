// The service counts name, description and tag limits in characters, so a
// field is cut by characters too (an input's maxLength counts UTF-16 units and
// would stop an emoji-laden name short).

export function charCount(text: string): number {
  return Array.from(text).length;
}

export function clampChars(text: string, max: number): string {
  if (text.length <= max) return text;
  return Array.from(text).slice(0, max).join('');
}

export const NAME_LIMIT = 120;
export const DESCRIPTION_LIMIT = 2000;
