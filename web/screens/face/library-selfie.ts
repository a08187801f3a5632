// The library scan's selfie goes up through the in-page upload driver, as one
// file, unshrunk. The answer is the id of the file the scan should use: the
// uploaded one, or the copy already in the library when the selfie was sent
// before (which would otherwise fail every later scan with the same photo).
import { cancelUpload, uploadFilesInBrowser } from '../../upload/browser/upload-file';

const ITEM_ID = 'library-scan-selfie';

export async function uploadLibrarySelfie(
  file: File,
  onPercent: (percent: number) => void,
  signal: AbortSignal,
): Promise<string> {
  let fileId: string | undefined;
  let failure: string | undefined;
  const stop = () => {
    cancelUpload(ITEM_ID);
  };
  signal.addEventListener('abort', stop);
  try {
    await uploadFilesInBrowser([{ id: ITEM_ID, file }], {
      concurrency: 1,
      onStatus: (_item, patch) => {
        if (patch.progress !== undefined) onPercent(patch.progress);
        if (patch.fileId !== undefined) fileId = patch.fileId;
        if (
          patch.status === 'error' ||
          (patch.status === 'cancelled' && patch.fileId === undefined)
        )
          failure = patch.message ?? 'Upload failed';
      },
    });
  } finally {
    signal.removeEventListener('abort', stop);
  }
  if (fileId === undefined) throw new Error(failure ?? 'Upload failed');
  return fileId;
}
