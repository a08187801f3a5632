// Matching a batch intent answer back to the items that were sent.
import type { BatchIntentAnswer, PairedResult } from './upload-protocol';

/**
 * Accepted intents come back in the order of the accepted inputs. When their
 * count does not add up, no pairing can be trusted: every item then gets
 * neither an intent nor a rejection and is signed on its own later.
 */
export function pairBatchResults(
  items: readonly unknown[],
  answer: Partial<BatchIntentAnswer> | null | undefined,
): PairedResult[] {
  const accepted = Array.isArray(answer?.accepted) ? answer.accepted : [];
  const rejected = Array.isArray(answer?.rejected) ? answer.rejected : [];
  const byPosition = new Map(rejected.map((r) => [r.index, r]));
  const kept = items.length - items.filter((_, i) => byPosition.has(i)).length;
  if (accepted.length !== kept) return items.map(() => ({}));
  let rank = 0;
  return items.map((_, i) => {
    const rejection = byPosition.get(i);
    if (rejection !== undefined) {
      return {
        rejection:
          rejection.code === undefined
            ? { reason: rejection.reason }
            : { reason: rejection.reason, code: rejection.code },
      };
    }
    const intent = accepted[rank];
    rank += 1;
    return intent === undefined ? {} : { intent };
  });
}
