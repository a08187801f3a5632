// "/photos/shared": the albums other people shared with the caller, each
// opening the album screen, and the field for an album code ("Join Album"
// on home comes here).
import {
  EmptyState,
  errorText,
  Icons,
  isAuthError,
  Link,
  ListSkeleton,
  PageHeader,
  useLoginOnAuthError,
  useQueryParams,
} from '../../core';
import { EventMarks } from '../events/event-marks';
import { AlbumCodeForm } from '../public/AlbumCodeForm';
import { scopeShortName } from './share-scopes';
import { sharerName, useSharedWithMe, type SharedEntry } from './use-shared-with-me';
import './shares.css';

export function SharedAlbumsPage() {
  const shared = useSharedWithMe();
  const joining = useQueryParams().get('join') === '1';
  const { state } = shared;
  useLoginOnAuthError(state);

  let body;
  if (state.status === 'loading' || (state.status === 'error' && isAuthError(state.error))) {
    body = <ListSkeleton count={8} />;
  } else if (state.status === 'error') {
    body = (
      <div className="share-banner" role="alert">
        {errorText(state.error, 'Failed to load shared albums')}
      </div>
    );
  } else if (state.data.length === 0) {
    body = (
      <EmptyState
        icon={<Icons.shared size={32} />}
        title="No albums have been shared with you"
        description="When someone shares an album with you, it will appear here."
      />
    );
  } else {
    body = (
      <ul className="card shared-list">
        {state.data.map((entry) => (
          <li key={entry.id}>
            <SharedRow entry={entry} />
          </li>
        ))}
      </ul>
    );
  }

  return (
    <div className="shared-page">
      <PageHeader
        title="Shared albums"
        subtitle="Albums others have shared with you"
        backHref="/photos/albums"
        backLabel="Albums"
      />
      <AlbumCodeForm
        title="Have an album code?"
        hint="Type the code you were given to open the album it shares."
        focusField={joining}
      />
      {body}
    </div>
  );
}

function sharedDate(value: string): string {
  const date = new Date(value);
  return Number.isNaN(date.getTime())
    ? ''
    : date.toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' });
}

function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function SharedRow({ entry }: { entry: SharedEntry }) {
  return (
    <Link href={`/photos/albums/${entry.id}`} className="shared-row">
      <Icons.albums className="shared-row__mark" />
      <span className="shared-row__text">
        <span className="shared-row__name">{entry.name}</span>
        <span className="share-muted">
          Shared by {sharerName(entry)} · {sharedDate(entry.sharedAt)}
        </span>
      </span>
      <span className="shared-row__badges">
        {entry.scope === 'full' ? null : (
          <span className="share-badge" title="Content scope">
            {scopeShortName(entry.scope)}
          </span>
        )}
        {entry.pinRequired ? (
          <span className="share-badge" title="PIN protected">
            <EventMarks.lock size={12} /> PIN
          </span>
        ) : null}
        <span className="share-badge">{capitalised(entry.role)}</span>
      </span>
    </Link>
  );
}
