// The account's watched folders (the native "watch_rules_list"), as one resource.
import { useResource, type Resource } from '../core';
import {
  watchRulesList,
  watchReport,
  type WatchReport,
  type WatchRule,
} from '../core/desktop/sync-commands';

function loadRules(account: string): Promise<WatchRule[]> {
  return watchRulesList(account);
}

export function useWatchRules(account: string): Resource<WatchRule[]> {
  return useResource(account, loadRules);
}

// The key carries both: the report of one rule of one account.
function loadReport(key: string): Promise<WatchReport> {
  const at = key.lastIndexOf('\n');
  return watchReport(key.slice(0, at), Number(key.slice(at + 1)));
}

export function useWatchReport(account: string, ruleId: number): Resource<WatchReport> {
  return useResource(`${account}\n${String(ruleId)}`, loadReport);
}
