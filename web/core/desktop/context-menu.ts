// The native context menu of the desktop host: classifies what was
// right-clicked, builds the matching items and pops them up through the
// shell's menu plugin. Editable targets keep the webview's own menu.
import { errorText } from '../api/error-text';
import { invoke, isCommandMissing } from './bridge';
import { openExternal } from './plugins';
import { openSecondaryWindow } from './secondary-window';

export type ContextTarget =
  | { kind: 'none' }
  | { kind: 'link'; url: string }
  | { kind: 'image'; src: string }
  | { kind: 'page' };

const TEXT_INPUT_TYPES = new Set([
  'text',
  'search',
  'url',
  'tel',
  'email',
  'password',
  'number',
  'date',
  'time',
  'month',
  'week',
  'color',
  'file',
]);

const IMAGE_HOSTS = 'img, .photo-card, .dash-up-row, .list-row, .search-result-row';

function isEditable(element: Element): boolean {
  if (element instanceof HTMLElement && element.isContentEditable) return true;
  if (element instanceof HTMLTextAreaElement || element instanceof HTMLSelectElement) return true;
  return element instanceof HTMLInputElement && TEXT_INPUT_TYPES.has(element.type);
}

export function classifyTarget(target: EventTarget | null, pageUrl: string): ContextTarget {
  if (!(target instanceof Element)) return { kind: 'page' };
  if (isEditable(target)) return { kind: 'none' };

  const anchor = target.closest('a[href]');
  if (anchor !== null) {
    try {
      return { kind: 'link', url: new URL(anchor.getAttribute('href') ?? '', pageUrl).href };
    } catch {
      return { kind: 'page' };
    }
  }

  const host = target.closest(IMAGE_HOSTS);
  if (host !== null) {
    const image = host instanceof HTMLImageElement ? host : host.querySelector('img');
    const src = image?.getAttribute('src');
    if (image !== null && src !== null && src !== undefined && src !== '') {
      return { kind: 'image', src: image.src };
    }
  }
  return { kind: 'page' };
}

export type MenuEntry =
  { kind: 'item'; text: string; enabled: boolean; run: () => void } | { kind: 'separator' };

export interface MenuEnvironment {
  location: Pick<Location, 'protocol' | 'host' | 'pathname' | 'search' | 'hash' | 'href'>;
  historyLength: number;
  title: string;
  isAppRoute: (path: string) => boolean;
  open: (url: string, title: string) => void;
  openExternal: (pathOrUrl: string) => void;
  copy: (text: string) => void;
  back: () => void;
  forward: () => void;
  reload: () => void;
}

const separator: MenuEntry = { kind: 'separator' };

function item(text: string, run: () => void, enabled = true): MenuEntry {
  return { kind: 'item', text, enabled, run };
}

export function buildMenu(target: ContextTarget, env: MenuEnvironment): MenuEntry[] {
  const entries: MenuEntry[] = [];
  const here = env.location;
  if (target.kind === 'link') {
    const url = new URL(target.url);
    const local = url.pathname + url.search + url.hash;
    // Compared by scheme and host: the program's own scheme has an opaque origin ("null").
    const sameOrigin = url.protocol === here.protocol && url.host === here.host;
    if (sameOrigin && env.isAppRoute(url.pathname)) {
      entries.push(
        item('Open link in new window', () => {
          env.open(local, url.pathname);
        }),
      );
    } else {
      entries.push(
        item('Open in browser', () => {
          env.openExternal(sameOrigin ? local : target.url);
        }),
      );
    }
    entries.push(
      item('Copy link address', () => {
        env.copy(target.url);
      }),
      separator,
    );
  } else if (target.kind === 'image') {
    entries.push(
      item('Open image in new window', () => {
        env.open(target.src, env.title);
      }),
      item('Copy image address', () => {
        env.copy(target.src);
      }),
      separator,
    );
  }
  entries.push(
    item('Back', env.back, env.historyLength > 1),
    item('Forward', env.forward),
    item('Reload', env.reload),
    separator,
    item('Open current page in new window', () => {
      env.open(here.pathname + here.search + here.hash, env.title);
    }),
    item('Copy page link', () => {
      env.copy(here.href);
    }),
  );
  return entries;
}

/** Copies through the async clipboard, falling back to the legacy copy command. */
export async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch {
    // The webview may refuse the async clipboard without a user gesture it trusts.
  }
  const area = document.createElement('textarea');
  area.value = text;
  area.readOnly = true;
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.append(area);
  area.select();
  // eslint-disable-next-line @typescript-eslint/no-deprecated -- the only synchronous fallback there is
  const copied = document.execCommand('copy');
  area.remove();
  if (!copied) console.error('[context-menu] could not copy to the clipboard');
}

let lastMenu: number | null = null;

async function popUp(entries: MenuEntry[], x: number, y: number): Promise<void> {
  if (lastMenu !== null) {
    const rid = lastMenu;
    lastMenu = null;
    await invoke('plugin:resources|close', { rid }).catch(() => undefined);
  }
  const items = entries.map((entry, index) =>
    entry.kind === 'separator'
      ? { kind: 'separator' }
      : { kind: 'item', id: String(index), text: entry.text, enabled: entry.enabled },
  );
  const rid = await invoke<number>('plugin:menu|new', { items });
  lastMenu = rid;
  const chosen = await invoke<string | null>('plugin:menu|popup', { rid, x, y });
  if (chosen === null) return;
  const entry = entries[Number(chosen)];
  if (entry?.kind === 'item' && entry.enabled) entry.run();
}

/** Installs the document-level handler; returns its removal. */
export function installContextMenu(isAppRoute: (path: string) => boolean): () => void {
  let unsupported = false;
  const onContextMenu = (event: MouseEvent) => {
    if (unsupported || event.defaultPrevented) return;
    const target = classifyTarget(event.target, window.location.href);
    if (target.kind === 'none') return;
    event.preventDefault();
    const entries = buildMenu(target, {
      location: window.location,
      historyLength: window.history.length,
      title: document.title,
      isAppRoute,
      open: (url, title) => void openSecondaryWindow(url, title),
      openExternal: (pathOrUrl) => void openExternal(pathOrUrl),
      copy: (text) => void copyText(text),
      back: () => {
        window.history.back();
      },
      forward: () => {
        window.history.forward();
      },
      reload: () => {
        window.location.reload();
      },
    });
    popUp(entries, event.clientX, event.clientY).catch((error: unknown) => {
      // A shell without the menu plugin keeps the webview's own menu from now on.
      if (isCommandMissing(error)) unsupported = true;
      console.warn(`[context-menu] ${errorText(error, 'unknown error')}`);
    });
  };
  document.addEventListener('contextmenu', onContextMenu);
  return () => {
    document.removeEventListener('contextmenu', onContextMenu);
  };
}
