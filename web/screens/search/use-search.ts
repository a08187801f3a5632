// The search as a resource of its parameters: a run whenever they change and
// the query is not empty, "running" while an answer is awaited, and a re-run
// that keeps the shown answer until the new one arrives.
import { useCallback, useEffect, useState } from 'react';
import { runSearch, type SearchParams } from './run-search';
import type { SearchSection } from './search-match';

export type SearchOutcome = { sections: SearchSection[] } | { error: unknown };

interface Settled {
  key: string;
  round: number;
  outcome: SearchOutcome;
}

export interface Search {
  /** Null while the first answer for these parameters is awaited. */
  outcome: SearchOutcome | null;
  running: boolean;
  rerun: () => void;
}

export function useSearch(params: SearchParams): Search {
  const key = params.query === '' ? '' : JSON.stringify(params);
  const [round, setRound] = useState(0);
  const [settled, setSettled] = useState<Settled | null>(null);

  useEffect(() => {
    if (key === '') return;
    let live = true;
    runSearch(JSON.parse(key) as SearchParams).then(
      (sections) => {
        if (live) setSettled({ key, round, outcome: { sections } });
      },
      (error: unknown) => {
        if (live) setSettled({ key, round, outcome: { error } });
      },
    );
    return () => {
      live = false;
    };
  }, [key, round]);

  const rerun = useCallback(() => {
    setRound((n) => n + 1);
  }, []);

  const current = settled?.key === key ? settled : null;
  return {
    outcome: current?.outcome ?? null,
    running: key !== '' && current?.round !== round,
    rerun,
  };
}
