// What "/verify-email" and "/reset-password" show while their code loads: the
// frame with its texts, so a mailed link opens on the right screen at once.
// Loaded with the first page, unlike the screens themselves.
import { AuthShell } from './auth-shell';

function Loading() {
  return (
    <p className="auth-hint" role="status">
      Loading…
    </p>
  );
}

export function VerifyEmailLoading() {
  return (
    <AuthShell
      pill="One more step"
      title="Verify your email"
      subtitle="Checking your account…"
      script="Check your inbox!"
      picture="collage"
      headerNote="Back to"
      headerLink={{ label: 'Sign in', href: '/login' }}
    >
      <Loading />
    </AuthShell>
  );
}

export function ResetPasswordLoading() {
  return (
    <AuthShell
      pill="Password help"
      title="Reset password"
      subtitle="Choose a new password for your account."
      script="New password, new memories!"
      picture="collage"
      headerNote="Back to"
      headerLink={{ label: 'Sign in', href: '/login' }}
    >
      <Loading />
    </AuthShell>
  );
}
