// How one audit-log action reads in the activity list: its label, its tone,
// its mark and the detail line.
import type { MarkName } from './settings-icons';
import type { ActivityRecord } from './use-activity';

export type ActivityTone = 'danger' | 'brand' | 'neutral';

const VERB_LABELS: Readonly<Record<string, (domain: string) => string>> = {
  login: () => 'Signed in',
  logout: () => 'Signed out',
  register: () => 'Created the account',
  upload: () => 'Uploaded a file',
  delete: () => 'Deleted a file',
  create: (domain) => `Created ${domain}`,
  update: (domain) => `Updated ${domain}`,
  revoke: () => 'Revoked a share',
  access: () => 'Opened a share',
  scan: () => 'Ran a face scan',
};

function splitAction(action: string): { domain: string; verb: string } {
  const dot = action.indexOf('.');
  if (dot < 0) return { domain: action.toLowerCase(), verb: '' };
  return { domain: action.slice(0, dot).toLowerCase(), verb: action.slice(dot + 1) };
}

export function activityLabel(action: string): string {
  const { domain, verb } = splitAction(action);
  if (verb === '')
    return domain === '' ? 'Action' : domain.charAt(0).toUpperCase() + domain.slice(1);
  const known = Object.hasOwn(VERB_LABELS, verb) ? VERB_LABELS[verb] : undefined;
  if (known !== undefined) return known(domain).trim();
  return `${verb.replace(/[._]/g, ' ')} ${domain}`.trim();
}

export function activityTone(action: string): ActivityTone {
  if (action.startsWith('file.delete') || action.includes('revoke')) return 'danger';
  if (action.startsWith('album.') || action.startsWith('share.')) return 'brand';
  return 'neutral';
}

const ACTION_MARKS: Readonly<Record<string, MarkName>> = {
  'auth.login': 'signIn',
  'auth.logout': 'signOut',
  'auth.register': 'userPlus',
  'file.upload': 'fileUp',
  'file.delete': 'trash',
  'folder.create': 'folderPlus',
  'album.create': 'albumPlus',
  'share.create': 'link',
  'share.revoke': 'linkOff',
  'scan.create': 'face',
};

const DOMAIN_MARKS: readonly (readonly [string, MarkName])[] = [
  ['file.', 'file'],
  ['album.', 'album'],
  ['folder.', 'folder'],
  ['share.', 'link'],
  ['auth.', 'lock'],
  ['scan.', 'face'],
];

export function activityMark(action: string): MarkName {
  if (Object.hasOwn(ACTION_MARKS, action)) return ACTION_MARKS[action] ?? 'activity';
  return DOMAIN_MARKS.find(([prefix]) => action.startsWith(prefix))?.[1] ?? 'activity';
}

export function activityDetail(record: Pick<ActivityRecord, 'ipAddress' | 'traceId'>): string {
  const parts: string[] = [];
  if (record.ipAddress) parts.push(`IP ${record.ipAddress}`);
  if (record.traceId) parts.push(`ref ${record.traceId.slice(0, 8)}`);
  return parts.length === 0 ? 'No extra detail' : parts.join(' · ');
}
