// The shell services the web UI drives through plugin commands: file dialogs,
// notifications, window visibility, the system browser and app identity.
// Argument shapes are fixed in plugin-contract.md beside this file.
import { webUrl } from '../config';
import { errorText } from '../api/error-text';
import { hasDesktopFlag, invoke, isDesktopHost } from './bridge';

export const IMAGE_EXTENSIONS = ['jpg', 'jpeg', 'png', 'gif', 'webp', 'heic', 'heif'] as const;

interface DialogFilter {
  name: string;
  extensions: readonly string[];
}

interface DialogOpenArgs {
  title: string;
  multiple: boolean;
  directory: boolean;
  filters: readonly DialogFilter[];
}

function openDialog(args: DialogOpenArgs): Promise<string | string[] | null> {
  return invoke<string | string[] | null>('plugin:dialog|open', { ...args });
}

/** Lets the user pick photo files; null when cancelled, otherwise always a list. */
export async function chooseFiles(): Promise<string[] | null> {
  const picked = await openDialog({
    title: 'Choose photos',
    multiple: true,
    directory: false,
    filters: [{ name: 'Images', extensions: IMAGE_EXTENSIONS }],
  });
  if (picked === null) return null;
  return Array.isArray(picked) ? picked : [picked];
}

/** Lets the user pick one folder; null when cancelled. */
export async function chooseFolder(): Promise<string | null> {
  const picked = await openDialog({
    title: 'Choose a folder of photos',
    multiple: false,
    directory: true,
    filters: [],
  });
  if (Array.isArray(picked)) return picked[0] ?? null;
  return picked;
}

/** Posts a desktop notification; never fails, because a missed notice must not break a run. */
export async function notify(title: string, body?: string): Promise<void> {
  if (!isDesktopHost()) {
    console.warn(`[notifications] not in the desktop host, not shown: ${title}`);
    return;
  }
  try {
    await invoke<null>(
      'plugin:notification|notify',
      body === undefined ? { title } : { title, body },
    );
  } catch (error) {
    console.warn(`[notifications] could not post: ${errorText(error, 'unknown error')}`);
  }
}

/** Whether the calling window is shown; any doubt counts as visible so nothing is hidden from view wrongly. */
export async function isWindowVisible(): Promise<boolean> {
  try {
    // Only an explicit false hides the window; an odd answer counts as visible.
    const visible = await invoke<unknown>('plugin:window|is_visible', {});
    return visible !== false;
  } catch {
    return true;
  }
}

/** Opens a path of the service's web site (or a full URL) outside the program. */
export async function openExternal(pathOrUrl: string): Promise<void> {
  const url = webUrl(pathOrUrl);
  if (!hasDesktopFlag()) {
    window.open(url, '_blank', 'noopener,noreferrer');
    return;
  }
  try {
    await invoke<null>('plugin:opener|open_url', { url });
  } catch (error) {
    console.error(`[opener] could not open ${url}: ${errorText(error, 'unknown error')}`);
  }
}

/** The running program's version as the shell reports it (desktop only). */
export function appVersion(): Promise<string> {
  return invoke<string>('plugin:app|version');
}
