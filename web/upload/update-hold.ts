// While photos are going up, "Restart to update" waits with its note ("Finishing your upload
// first") instead of cutting the upload off: the update card hears from the queue when it is busy.
import type { UploadQueue, UploadQueueSnapshot } from './upload-queue';

/** What the update card is told: whether a restart now would cut an upload off. */
export interface RestartHold {
  setBusy(busy: boolean): void;
}

export function isUploading(snapshot: UploadQueueSnapshot): boolean {
  return snapshot.running || snapshot.waitingFor !== null;
}

/** Keeps `hold` told while the queue uploads; the returned function stops (and frees the hold). */
export function holdRestartWhileUploading(queue: UploadQueue, hold: RestartHold): () => void {
  let busy: boolean | null = null;
  const tell = () => {
    const now = isUploading(queue.getSnapshot());
    if (now === busy) return;
    busy = now;
    hold.setBusy(now);
  };
  const unsubscribe = queue.subscribe(tell);
  tell();
  return () => {
    unsubscribe();
    if (busy === true) hold.setBusy(false);
  };
}
