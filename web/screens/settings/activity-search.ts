// The activity search: runs over the loaded rows, never asks the service.
import { activityLabel } from './activity-labels';
import type { ActivityRecord } from './use-activity';

export function searchActivity<T extends Pick<ActivityRecord, 'action' | 'ipAddress'>>(
  rows: readonly T[],
  query: string,
): readonly T[] {
  const needle = query.trim().toLowerCase();
  if (needle === '') return rows;
  return rows.filter((row) =>
    [activityLabel(row.action), row.action, row.ipAddress ?? ''].some((text) =>
      text.toLowerCase().includes(needle),
    ),
  );
}
