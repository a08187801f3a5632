// Mounted by the app frame on the desktop host once the signed-in profile is
// known: runs the background sync for that account for as long as the page
// lives, with the window shown or hidden in the tray. Renders nothing.
import { useEffect } from 'react';
import { useNavigation } from '../core';
import { desktopSync } from './desktop-sync';
import type { UploadLimits } from './tiers';

export function DesktopSync({ account, limits }: { account: string; limits: UploadLimits | null }) {
  const nav = useNavigation();
  useEffect(() => {
    desktopSync.setLimits(limits);
  }, [limits]);
  useEffect(
    () =>
      desktopSync.activate(account, {
        onResumeAsked: () => {
          nav.push('/photos/upload');
        },
      }),
    [account, nav],
  );
  return null;
}
