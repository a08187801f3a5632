// The router over the route table: redirects, bare screens, shell screens in
// one AppShell that stays mounted between them, "/dev" and the catch-all.
import { lazy, Suspense, type ComponentType, type ReactNode } from 'react';
import { createBrowserRouter, Navigate, Outlet, useLocation, type RouteObject } from 'react-router';
import { AppShell } from './AppShell';
import { Diagnostics } from './Diagnostics';
import { FallbackPage } from './FallbackPage';
import { LoadingFallback } from './LoadingFallback';
import { DEV_PATH, ROUTE_TABLE, type RouteRecord, type ScreenId } from './route-table';
import { SCREEN_FALLBACKS, SCREEN_MODULES } from './screens';
import { ToastStack } from './toasts';

const lazyScreens = new Map<ScreenId, ComponentType>();

function screenComponent(id: ScreenId): ComponentType {
  const load = SCREEN_MODULES[id];
  if (load === undefined) return FallbackPage;
  let component = lazyScreens.get(id);
  if (component === undefined) {
    component = lazy(async () => ({ default: await load() }));
    lazyScreens.set(id, component);
  }
  return component;
}

function Redirect({ to, keepQuery }: { to: string; keepQuery: boolean }) {
  const { search } = useLocation();
  return <Navigate to={keepQuery ? to + search : to} replace />;
}

function RootLayout() {
  const { pathname } = useLocation();
  return (
    <>
      <Suspense fallback={<LoadingFallback />}>
        <Outlet />
      </Suspense>
      <Diagnostics visible={pathname === DEV_PATH} />
      <ToastStack />
    </>
  );
}

function element(record: RouteRecord): ReactNode {
  if (record.kind === 'redirect') {
    return <Redirect to={record.to} keepQuery={record.keepQuery ?? false} />;
  }
  const Screen = screenComponent(record.screen);
  const Loading = SCREEN_FALLBACKS[record.screen];
  if (Loading === undefined) return <Screen />;
  return (
    <Suspense fallback={<Loading />}>
      <Screen />
    </Suspense>
  );
}

export function appRoutes(): RouteObject[] {
  const bare = ROUTE_TABLE.filter((r) => r.kind !== 'shell');
  const shell = ROUTE_TABLE.filter((r) => r.kind === 'shell');
  return [
    {
      element: <RootLayout />,
      children: [
        ...bare.map((r) => ({ path: r.path, element: element(r) })),
        {
          element: <AppShell />,
          children: shell.map((r) => ({ path: r.path, element: element(r) })),
        },
        { path: DEV_PATH, element: <FallbackPage /> },
        { path: '*', element: <FallbackPage /> },
      ],
    },
  ];
}

export function createAppRouter() {
  return createBrowserRouter(appRoutes());
}
