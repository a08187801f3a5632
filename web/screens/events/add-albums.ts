// Attaching the chosen albums to an event one after the other, collecting a
// line for each failure, and the toasts that sum it up.
import { errorCode, getServiceApi, showToast } from '../../core';

export interface AlbumChoice {
  id: string;
  name: string;
}

export interface AttachOutcome {
  added: number;
  failures: string[];
}

function failureLine(name: string, failure: unknown): string {
  if (errorCode(failure) === 'ALBUM_ALREADY_IN_EVENT')
    return `${name} is already part of another event.`;
  if (failure instanceof Error && failure.message !== '') return `${name}: ${failure.message}`;
  return `${name}: could not be added.`;
}

export async function attachAlbums(
  eventId: string,
  albums: readonly AlbumChoice[],
): Promise<AttachOutcome> {
  const failures: string[] = [];
  let added = 0;
  for (const album of albums) {
    try {
      await getServiceApi().events.attachAlbum(eventId, album.id);
      added += 1;
    } catch (failure) {
      failures.push(failureLine(album.name, failure));
    }
  }
  return { added, failures };
}

export function announceAttach({ added, failures }: AttachOutcome): void {
  if (failures.length > 0) {
    const title =
      failures.length === 1
        ? 'One album was not added'
        : `${String(failures.length)} albums were not added`;
    showToast('error', title, failures.join(' '));
  }
  if (added > 0) showToast('success', 'Albums added to the event');
}
