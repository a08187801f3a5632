// Feeds the engine's "upload-progress" events to the queue while the screen is open.
import { useEffect } from 'react';
import { isDesktopHost } from '../core/desktop/bridge';
import { listenUploadProgress } from '../core/desktop/commands';
import type { UploadQueue } from './upload-queue';

export function useUploadProgress(queue: UploadQueue): void {
  useEffect(() => {
    if (!isDesktopHost()) return;
    let unlisten: (() => void) | null = null;
    let live = true;
    void listenUploadProgress(({ key, sentBytes, totalBytes }) => {
      queue.applyProgress(key, sentBytes, totalBytes);
    }).then((stop) => {
      // A subscription that lands after the screen left is ended at once.
      if (live) unlisten = stop;
      else stop();
    });
    return () => {
      live = false;
      unlisten?.();
    };
  }, [queue]);
}
