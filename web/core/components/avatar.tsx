// The round avatar of an account: its initials, or a person mark when the
// name gives none.
import { Icons } from '../app/icons';
import { profileInitials } from './profile-initials';
import './avatar.css';

export function Avatar({ name, size = 'default' }: { name: string; size?: 'default' | 'large' }) {
  const initials = profileInitials(name);
  return (
    <span className={size === 'large' ? 'avatar avatar--large' : 'avatar'} aria-hidden="true">
      {initials ?? <Icons.user size={size === 'large' ? 24 : 18} />}
    </span>
  );
}
