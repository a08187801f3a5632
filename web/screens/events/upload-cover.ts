// Sending an event's cover image through the upload protocol: an intent, the
// bytes straight to the storage address it names, and the confirmation. A
// photo the service already holds is used as it is.
import { getServiceApi } from '../../core';
import type { IntentInput, UploadIntent } from '../../upload/upload-protocol';

/** Resolves to the cover's file id; fails with a text fit for the dialog. */
export async function uploadCover(file: File): Promise<string> {
  const files = getServiceApi().files;
  const input: IntentInput = {
    filename: file.name,
    mimeType: file.type === '' ? 'image/jpeg' : file.type,
    sizeBytes: file.size,
  };
  const intent = await files.uploadIntent<UploadIntent>(input);
  const duplicate = intent.duplicateOf?.fileId;
  if (typeof duplicate === 'string' && duplicate !== '') return duplicate;
  if (typeof intent.uploadUrl !== 'string' || intent.uploadUrl === '') {
    throw new Error('The image could not be uploaded.');
  }
  let response: Response;
  try {
    response = await fetch(intent.uploadUrl, {
      method: 'PUT',
      headers: intent.headers,
      body: file,
    });
  } catch {
    // No answer at all (connection refused, address blocked).
    throw new Error('The image could not be uploaded.');
  }
  // Storage answers in plain text; the body is not needed either way.
  await response.body?.cancel();
  if (!response.ok) throw new Error(`The image upload failed (${String(response.status)}).`);
  await files.confirmUpload(intent.fileId);
  return intent.fileId;
}
