// Ending this device's session from the account screens. Leaving for "/login"
// must not depend on the service's answer, so a failure is swallowed here.
import { getServiceApi } from '../../core';

export async function signOut(): Promise<void> {
  try {
    await getServiceApi().auth.logout();
  } catch {
    // The tokens are dropped at the next refused refresh either way.
  }
}
