// "/profile": the old address of the profile screen, replaced on arrival.
import { Navigate } from 'react-router';

export function ProfileRedirect() {
  return <Navigate to="/settings/profile" replace />;
}
