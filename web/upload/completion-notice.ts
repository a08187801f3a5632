// The desktop notification at the end of a run nobody was watching.
import type { UploadSummary } from './upload-types';

export interface DesktopNotifier {
  isWindowVisible(): Promise<boolean>;
  notify(title: string, body?: string): Promise<void>;
}

export function completionNotice(summary: UploadSummary): { title: string; body: string } | null {
  if (summary.uploaded === 0 && summary.failed === 0) return null;
  const parts: string[] = [];
  if (summary.uploaded > 0) parts.push(`${String(summary.uploaded)} uploaded`);
  if (summary.skipped > 0) parts.push(`${String(summary.skipped)} already there`);
  if (summary.failed > 0) parts.push(`${String(summary.failed)} failed`);
  return {
    title: summary.failed > 0 ? 'Upload finished with problems' : 'Upload finished',
    body: parts.join(' · '),
  };
}

export async function announceCompletion(
  summary: UploadSummary,
  notifier: DesktopNotifier,
): Promise<void> {
  const notice = completionNotice(summary);
  if (notice === null || (await notifier.isWindowVisible())) return;
  await notifier.notify(notice.title, notice.body);
}
