// Ending this device's session. Leaving for "/login" must not depend on the
// service's answer, so a failure is swallowed here.
import { getServiceApi } from '../api/get-service-api';

export async function signOut(): Promise<void> {
  try {
    await getServiceApi().auth.logout();
  } catch {
    // The service ends the session on its side; the tokens are dropped at the
    // next refused refresh either way.
  }
}
