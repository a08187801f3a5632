// Album PINs: what a PIN box keeps of what is typed, and which values are PINs.

/** Digits only, at most six. */
export function pinDigits(typed: string): string {
  return typed.replace(/\D/g, '').slice(0, 6);
}

export function isPin(value: string): boolean {
  return /^\d{4,6}$/.test(value);
}
