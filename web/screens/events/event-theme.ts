// The painted background of an event card without a cover: one of six themes,
// always the same for the same event id.

export interface EventTheme {
  name: string;
  from: string;
  via: string;
  to: string;
  glow: string;
}

const MEADOW: EventTheme = {
  name: 'meadow',
  from: '#1F3D2B',
  via: '#2C6B45',
  to: '#0F2A1D',
  glow: '#B7DD5F',
};

export const EVENT_THEMES: readonly EventTheme[] = [
  MEADOW,
  { name: 'lagoon', from: '#123B45', via: '#2A9D8F', to: '#7A5C1E', glow: '#E9C46A' },
  { name: 'plum', from: '#2B1B32', via: '#5B2A55', to: '#170F1C', glow: '#E8A0BF' },
  { name: 'midnight', from: '#141C3A', via: '#2E3F7A', to: '#0B1024', glow: '#9DB4FF' },
  { name: 'clay', from: '#3A1D14', via: '#8C4A2F', to: '#210F0A', glow: '#F2B880' },
  { name: 'slate', from: '#1B2430', via: '#3C4C5E', to: '#0D141C', glow: '#8FB8D6' },
];

/** 32-bit FNV-1a over the UTF-16 code units, unsigned. */
export function fnv1a(text: string): number {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i += 1) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619);
  }
  return hash >>> 0;
}

export function eventTheme(eventId: string): EventTheme {
  // The modulo keeps the index inside the table; the fallback only satisfies the type.
  return EVENT_THEMES[fnv1a(eventId) % EVENT_THEMES.length] ?? MEADOW;
}

function withAlpha(hex: string, alpha: number): string {
  const value = Number.parseInt(hex.slice(1), 16);
  return `rgba(${String((value >> 16) & 255)}, ${String((value >> 8) & 255)}, ${String(value & 255)}, ${String(alpha)})`;
}

/** A radial glow over a 135-degree gradient, as a CSS background. */
export function themeBackground(theme: EventTheme): string {
  return (
    `radial-gradient(72% 72% at 24% 18%, ${withAlpha(theme.glow, 0.85)} 0%, ${withAlpha(theme.glow, 0)} 100%), ` +
    `linear-gradient(135deg, ${theme.from} 0%, ${theme.via} 55%, ${theme.to} 100%)`
  );
}
