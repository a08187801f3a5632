// The "Loading…" text shown while a screen module loads.
export function LoadingFallback() {
  return (
    <div style={{ padding: 24, fontFamily: 'var(--font-sans)', fontSize: 14, opacity: 0.6 }}>
      Loading…
    </div>
  );
}
