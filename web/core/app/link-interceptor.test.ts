// Which clicks on links the program takes over, and where they go.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installLinkInterceptor } from './link-interceptor';
import { isAppRoute } from './route-table';

let uninstall: () => void = () => undefined;

afterEach(() => {
  uninstall();
  document.body.innerHTML = '';
});

function clickOn(anchorHtml: string, init: MouseEventInit = {}) {
  const deps = { isAppRoute, navigate: vi.fn(), openExternal: vi.fn() };
  uninstall = installLinkInterceptor(deps);
  document.body.innerHTML = anchorHtml;
  const target = document.querySelector('[data-target]') ?? document.querySelector('a');
  const event = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...init });
  target?.dispatchEvent(event);
  return { ...deps, prevented: event.defaultPrevented };
}

describe('link interception', () => {
  it.each([
    ['an album page', '<a href="/photos/albums/k3">x</a>', '/photos/albums/k3'],
    ['a path with a query', '<a href="/photos/search?q=a%20b">x</a>', '/photos/search?q=a%20b'],
    [
      'a click on an icon inside the link',
      '<a href="/events"><svg data-target></svg></a>',
      '/events',
    ],
    ['the diagnostics page', '<a href="/dev">x</a>', '/dev'],
  ])('navigates inside the program for %s', (_case, html, href) => {
    const { navigate, openExternal, prevented } = clickOn(html);
    expect(navigate).toHaveBeenCalledWith(href);
    expect(openExternal).not.toHaveBeenCalled();
    expect(prevented).toBe(true);
  });

  it.each([
    ['/terms', '<a href="/terms">x</a>'],
    ['/notifications?tab=all', '<a href="/notifications?tab=all">x</a>'],
  ])('opens %s on the web site', (href, html) => {
    const { navigate, openExternal, prevented } = clickOn(html);
    expect(openExternal).toHaveBeenCalledWith(href);
    expect(navigate).not.toHaveBeenCalled();
    expect(prevented).toBe(true);
  });

  it.each([
    ['a file name', '<a href="/files/x.jpg">x</a>', {}],
    ['a file name before a query', '<a href="/export/report.pdf?v=2">x</a>', {}],
    ['a target attribute', '<a href="/photos" target="_blank">x</a>', {}],
    ['a download attribute', '<a href="/photos" download>x</a>', {}],
    ['a protocol-relative URL', '<a href="//cdn.test/a">x</a>', {}],
    ['a full URL', '<a href="https://example.org/">x</a>', {}],
    ['a relative path', '<a href="photos">x</a>', {}],
    ['a Ctrl-click', '<a href="/photos">x</a>', { ctrlKey: true }],
    ['a Shift-click', '<a href="/photos">x</a>', { shiftKey: true }],
    ['a middle click', '<a href="/photos">x</a>', { button: 1 }],
    ['no anchor at all', '<p data-target>x</p>', {}],
  ])('leaves %s to the webview', (_case, html, init) => {
    const { navigate, openExternal, prevented } = clickOn(html, init);
    expect(navigate).not.toHaveBeenCalled();
    expect(openExternal).not.toHaveBeenCalled();
    expect(prevented).toBe(false);
  });

  it('ignores a click whose default was already prevented', () => {
    const deps = { isAppRoute, navigate: vi.fn(), openExternal: vi.fn() };
    uninstall = installLinkInterceptor(deps);
    document.body.innerHTML = '<a href="/photos">x</a>';
    const anchor = document.querySelector('a');
    anchor?.addEventListener('click', (e) => {
      e.preventDefault();
    });
    anchor?.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    expect(deps.navigate).not.toHaveBeenCalled();
  });
});
