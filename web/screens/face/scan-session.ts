// The scan session record (GET "/scan/{id}") as the face screens read it, and
// the matches a finished session shows.

export interface ScanMatch {
  fileId: string;
  /** A fraction 0 to 1; absent when the session only names the files. */
  similarity?: number;
  albumName?: string;
}

export interface ScanSession {
  id: string;
  /** "pending" while queued, "completed", "failed", anything else while running. */
  status: string;
  matchCount: number;
  results?: ScanMatch[];
  resultFileIds?: string[] | null;
  error?: string | null;
  createdAt?: string;
  completedAt?: string | null;
}

/** Whether the session has ended, one way or the other. */
export function isFinished(session: ScanSession): boolean {
  return session.status === 'completed' || session.status === 'failed';
}

/** The matches to show: the scored results, else the bare file ids without a score. */
export function matchesOf(session: ScanSession): ScanMatch[] {
  const results = Array.isArray(session.results) ? session.results : [];
  if (results.length > 0) return results.filter((m) => typeof m.fileId === 'string');
  const ids = Array.isArray(session.resultFileIds) ? session.resultFileIds : [];
  return ids.filter((id) => typeof id === 'string').map((fileId) => ({ fileId }));
}

/** "{p}% match" for a known similarity (rounded whole percent), else null. */
export function matchBadge(similarity: number | undefined): string | null {
  if (typeof similarity !== 'number' || !Number.isFinite(similarity)) return null;
  return `${String(Math.round(similarity * 100))}% match`;
}

/** The session id an answer to a start call names, or null when it names none. */
export function sessionIdOf(answer: unknown): string | null {
  if (typeof answer !== 'object' || answer === null) return null;
  const id = (answer as { id?: unknown }).id;
  return typeof id === 'string' && id !== '' ? id : null;
}
