// Page-wide signals between screens that do not share React state (the frame's
// "New album" reaching the album list, tier changes reaching the upload screen).
import type { WindowEventName } from '../desktop/storage-keys';

export function emitWindowEvent(name: WindowEventName, detail?: unknown): void {
  window.dispatchEvent(
    detail === undefined ? new CustomEvent(name) : new CustomEvent(name, { detail }),
  );
}

export function onWindowEvent(
  name: WindowEventName,
  callback: (event: CustomEvent) => void,
): () => void {
  const listener = (event: Event) => {
    callback(event as CustomEvent);
  };
  window.addEventListener(name, listener);
  return () => {
    window.removeEventListener(name, listener);
  };
}
