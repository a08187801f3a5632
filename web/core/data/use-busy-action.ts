// One request at a time on a screen: which one is running (its button shows
// the busy label, every other control is disabled) and the error text of the
// last one that failed.
import { useState } from 'react';
import { errorText } from '../api/error-text';

interface RunOptions {
  /** The error text of a failure; the service's own message by default. */
  describe?: (thrown: unknown, fallback: string) => string;
  /** Keep the busy state after success: the screen is being left. */
  staysBusy?: boolean;
  /**
   * Runs first when the request fails. Returning 'handled' means the screen
   * dealt with the failure itself (it navigated away): no error is shown and
   * the busy state stays.
   */
  onFailure?: (thrown: unknown) => 'handled' | undefined;
}

export function useBusyAction<Kind extends string>() {
  const [busy, setBusy] = useState<Kind | null>(null);
  const [error, setError] = useState<string | null>(null);

  // Resolves once the request is over; a call while another runs does nothing.
  const run = async (
    kind: Kind,
    fallback: string,
    request: () => Promise<void>,
    options: RunOptions = {},
  ): Promise<void> => {
    if (busy !== null) return;
    setError(null);
    setBusy(kind);
    try {
      await request();
      if (options.staysBusy !== true) setBusy(null);
    } catch (thrown) {
      if (options.onFailure?.(thrown) === 'handled') return;
      setError((options.describe ?? errorText)(thrown, fallback));
      setBusy(null);
    }
  };

  return { busy, isBusy: busy !== null, error, setError, run };
}
