// How strong a new password looks, and the four-segment meter that shows it
// under password fields.
import './password-strength.css';

export type StrengthScore = 1 | 2 | 3 | 4;

export interface PasswordStrength {
  /** The score before clamping, 0 to 5. */
  raw: number;
  /** The score shown, 1 to 4. */
  score: StrengthScore;
  label: 'Weak' | 'Fair' | 'Good' | 'Strong';
  hint: string | null;
}

const COMMON_STARTS = [
  'password',
  'passw0rd',
  'letmein',
  'qwerty',
  'welcome',
  'iloveyou',
  'admin',
  'lumeno',
];

const LABELS = ['Weak', 'Fair', 'Good', 'Strong'] as const;

function classCount(password: string): number {
  return [/[a-z]/, /[A-Z]/, /\d/, /[^a-zA-Z\d]/].filter((pattern) => pattern.test(password)).length;
}

function hintFor(score: StrengthScore, length: number): string | null {
  if (score === 1) {
    return length < 8
      ? 'Use at least 8 characters.'
      : 'Avoid common words. Add numbers or symbols.';
  }
  if (score === 2) return 'Add a mix of uppercase, numbers, or symbols.';
  if (score === 3) return 'Add more length or symbols to make it stronger.';
  return null;
}

/** The strength of a password; null for an empty one, which shows no meter. */
export function passwordStrength(password: string): PasswordStrength | null {
  if (password === '') return null;
  // Counted as the password rule counts, so "shorter than 8" means the same in both.
  const length = password.length;
  const classes = classCount(password);
  let raw = [8, 12, 16].filter((min) => length >= min).length;
  if (classes >= 3) raw += 1;
  if (classes === 4) raw += 1;

  const lower = password.toLowerCase();
  if (COMMON_STARTS.some((word) => lower.startsWith(word))) raw = Math.min(raw, 1);
  if (/^([\s\S])\1+$/u.test(password)) raw = 0;
  if (length < 8) raw = Math.min(raw, 1);

  const score = Math.min(4, Math.max(1, raw)) as StrengthScore;
  return { raw, score, label: LABELS[score - 1] ?? 'Weak', hint: hintFor(score, length) };
}

export function PasswordStrengthMeter({ password }: { password: string }) {
  const strength = passwordStrength(password);
  if (strength === null) return null;
  return (
    <div className={`strength strength--${String(strength.score)}`}>
      <div className="strength__bar" role="img" aria-label={`Password strength: ${strength.label}`}>
        {[1, 2, 3, 4].map((segment) => (
          <span
            key={segment}
            className={
              segment <= strength.score
                ? 'strength__segment strength__segment--on'
                : 'strength__segment'
            }
          />
        ))}
      </div>
      <p className="strength__text" aria-live="polite">
        <span className="strength__label">{strength.label}</span>
        {strength.hint === null ? null : <span className="strength__hint"> {strength.hint}</span>}
      </p>
    </div>
  );
}
