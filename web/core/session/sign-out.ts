// Ending this device's session. Leaving for "/login" must not depend on the
// service's answer, so a failure is swallowed here.
import { getServiceApi } from '../api/get-service-api';
import { clearAccessToken } from './access-token';

export async function signOut(): Promise<void> {
  try {
    await getServiceApi().auth.logout();
  } catch {
    // The service ends the session on its side; the stored refresh token is
    // dropped at the next refused refresh either way.
  }
  // This window no longer acts signed in ("/login" does not send it back home).
  clearAccessToken();
}
