// The five album rule defaults an event can set, as pickers: each value with
// its label; "" stands for "not set" (the album's own setting).
import type { RuleDefaults } from './event-record';

export type RuleKey = keyof RuleDefaults;
type RuleValue = RuleDefaults[RuleKey];

export interface RulePicker {
  key: RuleKey;
  label: string;
  hint: string;
  options: readonly { value: Exclude<RuleValue, null>; label: string }[];
}

export const RULE_PICKERS: readonly RulePicker[] = [
  {
    key: 'photoVisibility',
    label: 'Photo visibility',
    hint: 'Who the photos show for',
    options: [
      { value: 'all', label: 'Everyone' },
      { value: 'face_only', label: 'Face matched only' },
    ],
  },
  {
    key: 'allowAnonView',
    label: 'Anonymous viewing',
    hint: 'Whether a link works without signing in',
    options: [
      { value: true, label: 'Allow anonymous viewers' },
      { value: false, label: 'Require sign in' },
    ],
  },
  {
    key: 'viewPlatform',
    label: 'Viewing platform',
    hint: 'Where the album can be opened',
    options: [
      { value: 'all', label: 'Anywhere' },
      { value: 'mobile', label: 'Mobile app' },
      { value: 'web', label: 'Web only' },
    ],
  },
  {
    key: 'hideFileNames',
    label: 'File names',
    hint: 'Whether viewers see original file names',
    options: [
      { value: false, label: 'Show names' },
      { value: true, label: 'Hide names' },
    ],
  },
  {
    key: 'allowDownload',
    label: 'Downloads',
    hint: 'Whether viewers can download',
    options: [
      { value: true, label: 'Allow downloads' },
      { value: false, label: 'Block downloads' },
    ],
  },
];

/** The picker's option value of a setting: "" for not set. */
export function optionOf(value: RuleValue): string {
  return value === null ? '' : String(value);
}

/** The setting of a picked option value. */
export function valueOf(picker: RulePicker, option: string): RuleValue {
  return picker.options.find((o) => String(o.value) === option)?.value ?? null;
}

export function sameDefaults(a: RuleDefaults, b: RuleDefaults): boolean {
  return RULE_PICKERS.every(({ key }) => a[key] === b[key]);
}

/** All five keys, null for not set (also for keys the service left out). */
export function normalDefaults(given: Partial<RuleDefaults> | null | undefined): RuleDefaults {
  return {
    photoVisibility: given?.photoVisibility ?? null,
    allowAnonView: given?.allowAnonView ?? null,
    viewPlatform: given?.viewPlatform ?? null,
    hideFileNames: given?.hideFileNames ?? null,
    allowDownload: given?.allowDownload ?? null,
  };
}
