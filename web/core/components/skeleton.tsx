// Placeholder shapes shown while lists and grids load.
import './skeleton.css';

export function PhotoGridSkeleton({
  count = 8,
  variant = 'photo',
}: {
  count?: number;
  variant?: 'photo' | 'albums';
}) {
  return (
    <div className={`skeleton-grid skeleton-grid--${variant}`} aria-hidden="true">
      {Array.from({ length: count }, (_, i) => (
        <div key={i} className="skeleton-card">
          <div className="skeleton skeleton-card__preview" />
          <div className="skeleton skeleton-bar" style={{ width: '60%' }} />
          <div className="skeleton skeleton-bar" style={{ width: '40%' }} />
        </div>
      ))}
    </div>
  );
}

export function ListSkeleton({ count = 6 }: { count?: number }) {
  return (
    <div className="card skeleton-list" aria-hidden="true">
      {Array.from({ length: count }, (_, i) => (
        <div key={i} className="skeleton-row">
          <div className="skeleton skeleton-row__circle" />
          <div className="skeleton-row__lines">
            <div className="skeleton skeleton-bar" style={{ width: '70%' }} />
            <div className="skeleton skeleton-bar" style={{ width: '35%' }} />
          </div>
        </div>
      ))}
    </div>
  );
}
