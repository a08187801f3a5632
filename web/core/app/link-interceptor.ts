// Turns plain clicks on in-page links anywhere in the document into router
// navigation; paths the program does not serve open on the service's web site.

export interface LinkInterceptorDeps {
  isAppRoute: (pathname: string) => boolean;
  navigate: (href: string) => void;
  openExternal: (path: string) => void;
}

// "report.pdf", "x.jpg": files the webview should fetch itself.
const FILE_NAME = /\.[A-Za-z0-9]{2,5}$/;

/** What a click on this link should do, or null to leave it to the webview. */
export function interceptedHref(event: MouseEvent): string | null {
  if (event.defaultPrevented || event.button !== 0) return null;
  if (event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return null;
  const target = event.target instanceof Element ? event.target : null;
  const anchor = target?.closest('a[href]');
  if (anchor === null || anchor === undefined) return null;
  if (anchor.hasAttribute('target') || anchor.hasAttribute('download')) return null;
  const href = anchor.getAttribute('href') ?? '';
  if (!href.startsWith('/') || href.startsWith('//')) return null;
  if (FILE_NAME.test(href.split('?')[0] ?? '')) return null;
  return href;
}

export function installLinkInterceptor(deps: LinkInterceptorDeps): () => void {
  const onClick = (event: MouseEvent) => {
    const href = interceptedHref(event);
    if (href === null) return;
    event.preventDefault();
    // Resolved against the page URL: the program's own scheme has an opaque origin.
    const { pathname } = new URL(href, window.location.href);
    if (deps.isAppRoute(pathname)) deps.navigate(href);
    else deps.openExternal(href);
  };
  document.addEventListener('click', onClick);
  return () => {
    document.removeEventListener('click', onClick);
  };
}
