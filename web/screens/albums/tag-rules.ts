// An album's tags: trimmed, lower-case, 1 to 50 characters, at most 20, no repeats.
import { charCount } from './char-limit';

export const MAX_TAGS = 20;
export const MAX_TAG_CHARS = 50;

export type TagOutcome = 'added' | 'duplicate' | 'ignored' | 'full';

export function addTag(
  tags: readonly string[],
  typed: string,
): { tags: readonly string[]; outcome: TagOutcome } {
  const tag = typed.trim().toLowerCase();
  if (tag === '' || charCount(tag) > MAX_TAG_CHARS) return { tags, outcome: 'ignored' };
  if (tags.includes(tag)) return { tags, outcome: 'duplicate' };
  if (tags.length >= MAX_TAGS) return { tags, outcome: 'full' };
  return { tags: [...tags, tag], outcome: 'added' };
}
