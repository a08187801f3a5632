// The avatar's letters: the first letter of each of the name's first two
// words, upper-cased; none when they would show no letter or digit.

export function profileInitials(name: string | undefined): string | null {
  const words = (name ?? '').split(/\s+/).filter((word) => word !== '');
  const initials = words
    .slice(0, 2)
    .map((word) => Array.from(word)[0] ?? '')
    .join('')
    .toUpperCase();
  return /[A-Z0-9]/.test(initials) ? initials : null;
}
