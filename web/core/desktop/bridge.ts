// The web UI's single point of contact with the desktop shell: host detection
// and typed wrappers over the IPC object the shell injects. In a plain browser
// every call degrades quietly so the UI still renders.
import { errorText } from '../api/error-text';

export const NOT_DESKTOP_HOST = 'not running in the desktop host';

/** The one native event the web UI subscribes to. */
export const UPLOAD_PROGRESS_EVENT = 'upload-progress';

export type CommandArgs = Readonly<Record<string, unknown>>;
export type EventHandler = (payload: unknown) => void;
export type Unlisten = () => void;

// Looked up on every call rather than cached at import, so the answer always
// matches what the page has now (tests swap the object in and out).
function hostIpc(): LumenoIpc | undefined {
  return typeof window === 'undefined' ? undefined : window.__LUMENO_IPC__;
}

export function isDesktopHost(): boolean {
  return hostIpc() !== undefined;
}

/** Where the shell reaches the service; its word wins over the web build's, so both halves agree. */
export function hostService(): LumenoService | undefined {
  return typeof window === 'undefined' ? undefined : window.__LUMENO_SERVICE__;
}

/** The shell's own host flag; the external opener and the context menu go by it. */
export function hasDesktopFlag(): boolean {
  return typeof window !== 'undefined' && window.__LUMENO_DESKTOP__ === true;
}

/**
 * True for the shell's answer to a command it does not (yet) implement, so
 * features built on optional plugin commands can fall back instead of failing.
 */
export function isCommandMissing(error: unknown): boolean {
  return typeof error === 'string' && /^Command \S+ not found$/.test(error);
}

// Callers match on command error texts, so every failure reaches them as a
// plain string, never wrapped in an Error.
function rejectWith(message: string): Promise<never> {
  // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- string errors are the bridge's contract
  return Promise.reject(message);
}

// T is the result type the caller expects from the command; the shell hands
// back parsed JSON, so the wrapper for each command owns the shape it names.
export async function invoke<T>(command: string, args?: CommandArgs): Promise<T> {
  const ipc = hostIpc();
  if (ipc === undefined) return rejectWith(NOT_DESKTOP_HOST);
  try {
    return (await ipc.invoke(command, args)) as T;
  } catch (error) {
    // The shell rejects with strings; a throw from inside the injected script
    // itself is folded into the same shape.
    return rejectWith(errorText(error, String(error)));
  }
}

const noop: Unlisten = () => undefined;

export async function listen(event: string, handler: EventHandler): Promise<Unlisten> {
  const ipc = hostIpc();
  if (ipc === undefined) return noop;
  return ipc.listen(event, handler);
}
