// The boot sequence, once per page and in this order: API factory, link
// interceptor, context menu and update controller (desktop only), session
// restore, then the router.
import { StrictMode, Suspense } from 'react';
import { createRoot } from 'react-dom/client';
import { RouterProvider } from 'react-router';
import { hasDesktopFlag, isDesktopHost } from '../desktop/bridge';
import { installContextMenu } from '../desktop/context-menu';
import { openExternal } from '../desktop/plugins';
import { UpdateCard } from '../desktop/UpdateCard';
import { UpdateController } from '../desktop/update-controller';
import { createShellUpdaterPort } from '../desktop/updater';
import { installSessionApiFactory } from '../session/api-factory';
import { restoreSession } from '../session/refresh';
import { installLinkInterceptor } from './link-interceptor';
import { LoadingFallback } from './LoadingFallback';
import { isAppRoute } from './route-table';
import { createAppRouter } from './router';

const UPDATE_ROOT_ID = 'desktop-update-root';

let router: ReturnType<typeof createAppRouter> | null = null;
let updateController: UpdateController | null = null;

/** The page's update controller; null outside the desktop host. */
export function getUpdateController(): UpdateController | null {
  return updateController;
}

// The shell opens its main window on "index.html"; the router knows the
// program's paths, so the entry file's own name is read as "/".
function normalizeEntryPath(): void {
  if (window.location.pathname === '/index.html') {
    window.history.replaceState(null, '', `/${window.location.search}${window.location.hash}`);
  }
}

function mountUpdateCard(controller: UpdateController): void {
  let host = document.getElementById(UPDATE_ROOT_ID);
  if (host === null) {
    host = document.createElement('div');
    host.id = UPDATE_ROOT_ID;
    document.body.append(host);
  }
  createRoot(host).render(<UpdateCard controller={controller} />);
}

export async function boot(container: HTMLElement): Promise<void> {
  normalizeEntryPath();
  installSessionApiFactory();
  installLinkInterceptor({
    isAppRoute,
    navigate: (href) => void router?.navigate(href),
    openExternal: (path) => void openExternal(path),
  });
  if (hasDesktopFlag()) installContextMenu(isAppRoute);
  if (isDesktopHost()) {
    updateController = new UpdateController(createShellUpdaterPort());
    mountUpdateCard(updateController);
    updateController.start();
  } else {
    console.info('[updater] not in the desktop host; the update check is disabled');
  }
  await restoreSession();

  router = createAppRouter();
  createRoot(container).render(
    <StrictMode>
      <Suspense fallback={<LoadingFallback />}>
        <RouterProvider router={router} />
      </Suspense>
    </StrictMode>,
  );
}
