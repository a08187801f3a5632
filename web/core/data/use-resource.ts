// The loading machinery under every screen's data hook: one request per key,
// explicit loading / error / ready states, a quiet reload that keeps what is
// shown, and local edits of the loaded value.
import { useCallback, useEffect, useState } from 'react';

export type ResourceState<T> =
  { status: 'loading' } | { status: 'error'; error: unknown } | { status: 'ready'; data: T };

export interface Resource<T> {
  state: ResourceState<T>;
  /** Asks again; what is shown stays until the answer arrives, and stays on a failure. */
  reload: () => void;
  /** Changes the loaded value in place (after an action the service confirmed). */
  update: (change: (data: T) => T) => void;
}

interface Settled<T> {
  key: string;
  state: ResourceState<T>;
}

/** `load` must keep its identity (a module-level function); a new `key` loads afresh. */
export function useResource<T>(key: string, load: (key: string) => Promise<T>): Resource<T> {
  const [settled, setSettled] = useState<Settled<T> | null>(null);
  const [round, setRound] = useState(0);

  useEffect(() => {
    let live = true;
    load(key).then(
      (data) => {
        if (live) setSettled({ key, state: { status: 'ready', data } });
      },
      (error: unknown) => {
        if (!live) return;
        // A failed reload leaves a shown value in place.
        setSettled((previous) =>
          previous?.key === key && previous.state.status === 'ready'
            ? previous
            : { key, state: { status: 'error', error } },
        );
      },
    );
    return () => {
      live = false;
    };
  }, [key, load, round]);

  const reload = useCallback(() => {
    setRound((n) => n + 1);
  }, []);

  const update = useCallback((change: (data: T) => T) => {
    setSettled((previous) =>
      previous?.state.status === 'ready'
        ? { key: previous.key, state: { status: 'ready', data: change(previous.state.data) } }
        : previous,
    );
  }, []);

  const state: ResourceState<T> = settled?.key === key ? settled.state : { status: 'loading' };
  return { state, reload, update };
}
