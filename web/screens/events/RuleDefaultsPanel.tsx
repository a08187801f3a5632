// "Album rule defaults": five pickers whose values fill in what an album never
// set itself; saved together, then the screen reloads.
import { useId, useState } from 'react';
import { getServiceApi, showToast } from '../../core';
import type { RuleDefaults } from './event-record';
import { toastFailure } from './failure-toast';
import { optionOf, RULE_PICKERS, sameDefaults, valueOf, type RulePicker } from './rule-defaults';

export interface RuleDefaultsPanelProps {
  eventId: string;
  /** Mount the panel with a key of these values so a reload starts the edit afresh. */
  loaded: RuleDefaults;
  onSaved: () => void;
}

export function RuleDefaultsPanel({ eventId, loaded, onSaved }: RuleDefaultsPanelProps) {
  const [edited, setEdited] = useState<RuleDefaults>(loaded);
  const [saving, setSaving] = useState(false);
  const changed = !sameDefaults(edited, loaded);

  const save = async () => {
    if (saving || !changed) return;
    setSaving(true);
    try {
      await getServiceApi().events.update(eventId, edited);
      onSaved();
      showToast('success', 'Rule defaults saved');
    } catch (failure) {
      toastFailure('Could not save', failure);
    } finally {
      setSaving(false);
    }
  };

  return (
    <section className="card event-panel" aria-labelledby="event-rules-title">
      <h2 id="event-rules-title" className="event-panel__title">
        Album rule defaults
      </h2>
      <p className="event-muted">
        An album&apos;s own setting always wins. These defaults fill in settings an album never set,
        and changing them affects only those albums.
      </p>
      <div className="event-rules">
        {RULE_PICKERS.map((picker) => (
          <RuleSelect
            key={picker.key}
            picker={picker}
            value={optionOf(edited[picker.key])}
            disabled={saving}
            onChange={(option) => {
              setEdited((previous) => ({ ...previous, [picker.key]: valueOf(picker, option) }));
            }}
          />
        ))}
      </div>
      <button
        type="button"
        className="button button--primary"
        disabled={saving || !changed}
        onClick={() => void save()}
      >
        {saving ? 'Saving...' : 'Save defaults'}
      </button>
    </section>
  );
}

function RuleSelect({
  picker,
  value,
  disabled,
  onChange,
}: {
  picker: RulePicker;
  value: string;
  disabled: boolean;
  onChange: (option: string) => void;
}) {
  const id = useId();
  return (
    <div className="event-rule">
      <label htmlFor={id}>{picker.label}</label>
      <span className="event-muted">{picker.hint}</span>
      <select
        id={id}
        className="input"
        value={value}
        disabled={disabled}
        onChange={(event) => {
          onChange(event.target.value);
        }}
      >
        <option value="">Album setting</option>
        {picker.options.map((option) => (
          <option key={String(option.value)} value={String(option.value)}>
            {option.label}
          </option>
        ))}
      </select>
    </div>
  );
}
