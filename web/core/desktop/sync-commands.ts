// Typed wrappers over the background sync's native commands and events: the upload queue's
// journal, watched folders and their reports, the tray's status line and the save dialog.
// Argument keys are exactly what the native command table decodes; a failure reaches the caller as
// the native error text (a plain string).
import { invoke, listen, type Unlisten } from './bridge';
import type { FileCandidate } from './commands';
import { WINDOW_EVENTS } from './storage-keys';

export const WATCH_READY_EVENT = 'watch-ready';
export const TRAY_ACTION_EVENT = 'tray-action';

/** One queue item as the journal keeps it. */
export interface JournalItem {
  id: string;
  albumId: string;
  state: string;
  fileId: string | null;
  message: string | null;
  sha256: string | null;
  candidate: FileCandidate;
  /** The plan the item was queued with; null when unknown. */
  tierPlan: unknown;
  /** Items of a watched folder name their rule; they update its report instead of being kept. */
  ruleId?: number | null;
}

export function journalSave(
  account: string,
  items: readonly JournalItem[],
  removed: readonly string[] = [],
): Promise<null> {
  return invoke<null>('upload_journal_save', { account, items, removed });
}

export async function journalLoad(account: string): Promise<JournalItem[]> {
  const answer = await invoke<{ items: JournalItem[] }>('upload_journal_load', { account });
  return answer.items;
}

export function journalDiscard(account: string, ids: readonly string[]): Promise<number> {
  return invoke<number>('upload_journal_discard', { account, ids });
}

export interface WatchRule {
  id: number;
  folder: string;
  albumId: string;
  albumName: string;
  tier: string;
  createdMs: number;
  /** The folder is there and watched. */
  watching: boolean;
  /** Why it is not (or only partly) watched, or null. */
  problem: string | null;
}

export function watchRulesList(account: string): Promise<WatchRule[]> {
  return invoke<WatchRule[]>('watch_rules_list', { account });
}

export function watchRuleAdd(
  account: string,
  rule: { folder: string; albumId: string; albumName: string; tier: string },
): Promise<WatchRule> {
  return invoke<WatchRule>('watch_rule_add', { account, ...rule }).then((added) => {
    window.dispatchEvent(new CustomEvent(WINDOW_EVENTS.watchRuleAdded));
    return added;
  });
}

export function watchRuleRemove(account: string, ruleId: number): Promise<boolean> {
  return invoke<boolean>('watch_rule_remove', { account, ruleId });
}

export interface WatchBatch {
  ruleId: number;
  albumId: string;
  tier: string;
  files: FileCandidate[];
}

export interface WatchTaken {
  /** False: another window runs the sync. */
  owner: boolean;
  batches: WatchBatch[];
  /** "resume" or "discard", chosen in the tray before any window ran the sync. */
  trayAction?: string;
}

/**
 * Takes the watched photos waiting (and holds the lease of the window that runs the sync).
 * `quiet`: the page has nothing to do and asks again only now and then; events wake it.
 */
export function watchTake(account: string, page: string, quiet: boolean): Promise<WatchTaken> {
  return invoke<WatchTaken>('watch_take', { account, page, quiet });
}

export function watchRelease(page: string): Promise<null> {
  return invoke<null>('watch_release', { page });
}

export type ReportOutcome = 'uploaded' | 'alreadyThere' | 'skipped' | 'failed' | 'waiting';

export interface ReportRow {
  relPath: string;
  outcome: ReportOutcome;
  reason: string;
  sizeBytes: number | null;
  updatedMs: number;
}

export interface WatchReport {
  counts: Record<ReportOutcome, number>;
  /** Problems first; at most a few hundred rows (the CSV export has them all). */
  rows: ReportRow[];
}

export function watchReport(account: string, ruleId: number): Promise<WatchReport> {
  return invoke<WatchReport>('watch_report', { account, ruleId });
}

export function watchReportExportCsv(
  account: string,
  ruleId: number,
  path: string,
): Promise<{ rows: number; path: string }> {
  return invoke('watch_report_export_csv', { account, ruleId, path });
}

/** The native save dialog; null when cancelled. */
export function chooseSavePath(title: string, name: string): Promise<string | null> {
  return invoke<string | null>('choose_save_path', { title, name });
}

/**
 * The tray's status line ("" for none), whether it offers to resume an unfinished upload, and
 * whether the page holds work (while it does, the shell never releases it in the tray).
 */
export function traySetStatus(status: string, resumeCount: number, busy: boolean): Promise<null> {
  return invoke<null>('tray_set_status', { status, resumeCount, busy });
}

export function listenWatchReady(handler: () => void): Promise<Unlisten> {
  return listen(WATCH_READY_EVENT, () => {
    handler();
  });
}

export function listenTrayAction(handler: (action: string) => void): Promise<Unlisten> {
  return listen(TRAY_ACTION_EVENT, (payload) => {
    const action = (payload as { action?: unknown } | null)?.action;
    if (typeof action === 'string') handler(action);
  });
}
