// Mounted by the app frame on the desktop host once the signed-in profile is
// known: runs the background sync for that account for as long as the page
// lives, with the window shown or hidden in the tray. Renders nothing.
import { useEffect } from 'react';
import { getUpdateController, useNavigation } from '../core';
import { desktopSync } from './desktop-sync';
import type { UploadLimits } from './tiers';
import { holdRestartWhileUploading } from './update-hold';
import { uploadQueue } from './upload-queue';

export function DesktopSync({ account, limits }: { account: string; limits: UploadLimits | null }) {
  const nav = useNavigation();
  useEffect(() => {
    desktopSync.setLimits(limits);
  }, [limits]);
  useEffect(() => {
    const controller = getUpdateController();
    return controller === null ? undefined : holdRestartWhileUploading(uploadQueue, controller);
  }, []);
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
