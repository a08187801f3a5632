// "/settings/activity": the account's audit log with a filter by kind, a
// search over the loaded rows, day groups, and what is logged.
import { useState } from 'react';
import {
  EmptyState,
  LoadingBlock,
  localDateTime,
  ResourceView,
  SearchBox,
  SegmentedControl,
  timeAgo,
  useNow,
} from '../../core';
import { SettingsFrame } from './SettingsFrame';
import { activityDetail, activityLabel, activityMark, activityTone } from './activity-labels';
import { groupByDay } from './activity-days';
import { searchActivity } from './activity-search';
import { Marks } from './settings-icons';
import { useActivity, type ActivityFilter, type ActivityRecord } from './use-activity';

const FILTERS: readonly { key: ActivityFilter; label: string }[] = [
  { key: 'all', label: 'All' },
  { key: 'auth', label: 'Sign-ins' },
  { key: 'file', label: 'Files' },
  { key: 'folder', label: 'Folders' },
  { key: 'album', label: 'Albums' },
  { key: 'share', label: 'Shares' },
];

export function ActivityPage() {
  const [filter, setFilter] = useState<ActivityFilter>('all');
  const [query, setQuery] = useState('');
  const activity = useActivity(filter);

  return (
    <SettingsFrame
      title="Activity"
      subtitle="Every meaningful action on your account, in one place."
    >
      <div className="activity-tools">
        <SegmentedControl
          options={FILTERS}
          value={filter}
          onChange={setFilter}
          ariaLabel="Filter activity"
        />
        <SearchBox
          value={query}
          onChange={setQuery}
          onSubmit={setQuery}
          placeholder="Search activity"
          ariaLabel="Search activity"
        />
      </div>

      <ResourceView
        resource={activity}
        loading={<LoadingBlock rows={6} label="Loading activity" />}
        errorTitle="Could not load your activity"
      >
        {(rows) => (
          <ActivityList
            rows={rows}
            query={query}
            filtered={filter !== 'all'}
            onClear={() => {
              setQuery('');
              setFilter('all');
            }}
          />
        )}
      </ResourceView>

      <section className="card settings-card" aria-labelledby="activity-what-we-log">
        <h2 id="activity-what-we-log" className="settings-card__title">
          What we log
        </h2>
        <p>
          This page is an audit log: it records the meaningful actions on your account - signing in
          and out, uploads and deletions, albums, folders and shares - with the address they came
          from. Operational logs such as request traces and error reports are kept apart from it and
          rotated every 90 days. Read more in our <a href="/privacy">privacy policy</a>.
        </p>
      </section>
    </SettingsFrame>
  );
}

function ActivityList({
  rows,
  query,
  filtered,
  onClear,
}: {
  rows: readonly ActivityRecord[];
  query: string;
  filtered: boolean;
  onClear: () => void;
}) {
  const now = useNow();
  const shown = searchActivity(rows, query);
  if (shown.length === 0) {
    // Nothing at all only when neither a filter nor a search narrows the log.
    if (!filtered && query.trim() === '') {
      return (
        <EmptyState
          icon={<Marks.activity size={32} />}
          title="No activity yet"
          description="Once you upload, share or sign in, every meaningful action lands here."
        />
      );
    }
    return (
      <EmptyState
        icon={<Marks.activity size={32} />}
        title="Nothing matches that search"
        description="Try a different word, or clear both the search and the filter."
        action={
          <button type="button" className="button" onClick={onClear}>
            Clear
          </button>
        }
      />
    );
  }

  return (
    <div className="activity-days">
      {groupByDay(shown, new Date(now)).map((group, index) => (
        <section key={`${group.label}-${String(index)}`} className="activity-day">
          <h2 className="activity-day__label">{group.label}</h2>
          <ul className="card activity-list">
            {group.rows.map((row) => {
              const Mark = Marks[activityMark(row.action)];
              return (
                <li key={row.id} className="activity-row">
                  <span
                    className={`activity-row__mark activity-row__mark--${activityTone(row.action)}`}
                  >
                    <Mark />
                  </span>
                  <span className="activity-row__text">
                    <span className="activity-row__label">{activityLabel(row.action)}</span>
                    <span className="settings-muted">{activityDetail(row)}</span>
                  </span>
                  <time
                    className="activity-row__time"
                    dateTime={row.createdAt}
                    title={localDateTime(row.createdAt)}
                  >
                    {timeAgo(row.createdAt, now, 'date')}
                  </time>
                </li>
              );
            })}
          </ul>
        </section>
      ))}
    </div>
  );
}
