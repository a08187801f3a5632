// Whether an account still has to say what it uses the service for: the
// question counts as answered once a profession is set or the account type is
// one other than "individual".
import type { UserProfile } from '../../core';

export function hasAnsweredUse(profile: UserProfile): boolean {
  const { accountType, profession } = profile;
  const professionSet = typeof profession === 'string' && profession !== '';
  const typeSet = typeof accountType === 'string' && accountType !== '';
  return professionSet || (typeSet && accountType !== 'individual');
}
