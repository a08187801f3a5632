// Extra webview windows for a path or image URL. Labels are derived from the
// URL so the shell's capability ("secondary-*") admits them and the same URL
// maps to the same window.
import { errorText } from '../api/error-text';
import { hasDesktopFlag, invoke } from './bridge';

const LABEL_PREFIX = 'secondary-';
const SLUG_MAX = 64;
const TITLE_MAX = 120;

export function secondaryWindowLabel(url: string): string {
  const slug = url
    .replace(/[^A-Za-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, SLUG_MAX);
  return LABEL_PREFIX + (slug === '' ? 'home' : slug);
}

async function existingLabels(): Promise<string[]> {
  try {
    return await invoke<string[]>('plugin:window|get_all_windows');
  } catch {
    return [];
  }
}

export async function openSecondaryWindow(url: string, title: string): Promise<void> {
  if (!hasDesktopFlag()) {
    window.open(url, '_blank', 'noopener');
    return;
  }
  const label = secondaryWindowLabel(url);
  if ((await existingLabels()).includes(label)) {
    // The capability refuses focusing another window today; a second window
    // under a taken label would be refused as well, so the existing one stays as it is.
    try {
      await invoke<null>('plugin:window|set_focus', { label });
    } catch {
      console.warn(`[context-menu] could not look up ${label}`);
    }
    return;
  }
  try {
    await invoke<null>('plugin:webview|create_webview_window', {
      label,
      url,
      title: title.slice(0, TITLE_MAX) || 'Lumeno',
      width: 1100,
      height: 760,
      center: true,
    });
  } catch (error) {
    console.error(`[window] could not open ${label}: ${errorText(error, 'unknown error')}`);
  }
}
