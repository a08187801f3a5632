// What a right-click is on, the menu built for it, and the labels of the
// windows it opens.
import { describe, expect, it, vi } from 'vitest';
import { buildMenu, classifyTarget, type MenuEnvironment } from './context-menu';
import { secondaryWindowLabel } from './secondary-window';

const PAGE = 'lumeno://localhost/photos/albums/a1?view=grid';

function targetIn(html: string): Element {
  document.body.innerHTML = html;
  const target = document.querySelector('[data-target]');
  if (target === null) throw new Error('fixture has no [data-target]');
  return target;
}

describe('classifyTarget', () => {
  it.each([
    ['a text input', '<input data-target>', { kind: 'none' }],
    ['a password input', '<input type="password" data-target>', { kind: 'none' }],
    ['a text area', '<textarea data-target></textarea>', { kind: 'none' }],
    ['a select', '<select data-target></select>', { kind: 'none' }],
    ['a checkbox (not editable text)', '<input type="checkbox" data-target>', { kind: 'page' }],
    [
      'text inside a link',
      '<a href="/photos/albums/a2"><span data-target>Album</span></a>',
      { kind: 'link', url: 'lumeno://localhost/photos/albums/a2' },
    ],
    [
      'a foreign link',
      '<a href="https://example.org/x" data-target>x</a>',
      { kind: 'link', url: 'https://example.org/x' },
    ],
    ['an anchor without href', '<a data-target>x</a>', { kind: 'page' }],
    [
      'an image',
      '<img src="https://cdn.test/p.jpg" data-target>',
      { kind: 'image', src: 'https://cdn.test/p.jpg' },
    ],
    [
      'the caption of a photo card',
      '<div class="photo-card"><img src="https://cdn.test/t.jpg"><p data-target>IMG_1</p></div>',
      { kind: 'image', src: 'https://cdn.test/t.jpg' },
    ],
    [
      'a list row without an image',
      '<div class="list-row"><p data-target>x</p></div>',
      { kind: 'page' },
    ],
    ['an image without a source', '<img data-target>', { kind: 'page' }],
    ['plain text', '<p data-target>hello</p>', { kind: 'page' }],
  ])('%s', (_case, html, expected) => {
    expect(classifyTarget(targetIn(html), PAGE)).toEqual(expected);
  });

  it('treats content-editable text as editable', () => {
    const target = targetIn('<div contenteditable="true"><b data-target>x</b></div>');
    // jsdom does not compute isContentEditable, so the browser's answer is stood in.
    Object.defineProperty(target, 'isContentEditable', { value: true });
    expect(classifyTarget(target, PAGE)).toEqual({ kind: 'none' });
  });
});

describe('buildMenu', () => {
  function env(overrides: Partial<MenuEnvironment> = {}): MenuEnvironment {
    return {
      location: {
        protocol: 'lumeno:',
        host: 'localhost',
        pathname: '/photos/albums/a1',
        search: '?view=grid',
        hash: '',
        href: PAGE,
      },
      historyLength: 1,
      title: 'Lumeno',
      isAppRoute: (path) => path.startsWith('/photos'),
      open: vi.fn(),
      openExternal: vi.fn(),
      copy: vi.fn(),
      back: vi.fn(),
      forward: vi.fn(),
      reload: vi.fn(),
      ...overrides,
    };
  }

  const texts = (entries: ReturnType<typeof buildMenu>) =>
    entries.map((e) => (e.kind === 'separator' ? '—' : e.text));

  function run(entries: ReturnType<typeof buildMenu>, text: string) {
    const entry = entries.find((e) => e.kind === 'item' && e.text === text);
    if (entry?.kind !== 'item') throw new Error(`no item ${text}`);
    entry.run();
    return entry;
  }

  const PAGE_ITEMS = [
    'Back',
    'Forward',
    'Reload',
    '—',
    'Open current page in new window',
    'Copy page link',
  ];

  it('offers an in-app link in a new window, titled with its path', () => {
    const e = env();
    const entries = buildMenu(
      { kind: 'link', url: 'lumeno://localhost/photos/albums/a2?x=1#top' },
      e,
    );
    expect(texts(entries)).toEqual([
      'Open link in new window',
      'Copy link address',
      '—',
      ...PAGE_ITEMS,
    ]);
    run(entries, 'Open link in new window');
    expect(e.open).toHaveBeenCalledWith('/photos/albums/a2?x=1#top', '/photos/albums/a2');
  });

  it.each([
    ['a same-origin path the program does not serve', 'lumeno://localhost/terms', '/terms'],
    ['a foreign link', 'https://example.org/a?b=1', 'https://example.org/a?b=1'],
  ])('opens %s in the browser', (_case, url, opened) => {
    const e = env();
    const entries = buildMenu({ kind: 'link', url }, e);
    run(entries, 'Open in browser');
    expect(e.openExternal).toHaveBeenCalledWith(opened);
  });

  it('offers an image and the page, with Back disabled on a fresh history', () => {
    const e = env();
    const entries = buildMenu({ kind: 'image', src: 'https://cdn.test/p.jpg' }, e);
    expect(texts(entries)).toEqual([
      'Open image in new window',
      'Copy image address',
      '—',
      ...PAGE_ITEMS,
    ]);
    expect(run(entries, 'Back').enabled).toBe(false);
    run(entries, 'Open current page in new window');
    expect(e.open).toHaveBeenCalledWith('/photos/albums/a1?view=grid', 'Lumeno');
    run(entries, 'Copy page link');
    expect(e.copy).toHaveBeenCalledWith(PAGE);
  });
});

describe('secondaryWindowLabel', () => {
  it.each([
    ['/photos/albums/abc?x=1', 'secondary-photos-albums-abc-x-1'],
    ['/', 'secondary-home'],
    ['', 'secondary-home'],
    ['/événements/été', 'secondary-v-nements-t'],
    ['https://cdn.test/p.jpg', 'secondary-https-cdn-test-p-jpg'],
    [`/${'a'.repeat(80)}`, `secondary-${'a'.repeat(64)}`],
  ])('%s → %s', (url, label) => {
    expect(secondaryWindowLabel(url)).toBe(label);
  });
});
