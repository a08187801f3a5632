// "/reset-done": the password was reset; back to sign-in from here.
import { Link } from '../../core';
import { AuthIcons } from './auth-icons';
import { AuthShell } from './auth-shell';

export function ResetDonePage() {
  return (
    <AuthShell
      pill="All done"
      title="Password updated"
      subtitle="Your password has been reset. You can sign in with it now."
      script="Let's create more memories"
      picture="collage"
      headerNote="Back to"
      headerLink={{ label: 'Sign in', href: '/login' }}
    >
      <div className="auth-done-mark">
        <AuthIcons.checkCircle size={48} />
      </div>
      <Link href="/login" className="button button--primary auth-submit">
        Back to sign in
      </Link>
      <p className="auth-hint">All other sessions have been signed out.</p>
    </AuthShell>
  );
}
