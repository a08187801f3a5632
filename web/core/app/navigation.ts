// The navigation facade screens use instead of the router's own hooks, so a
// screen reads like the web app it came from (push, replace, back, ...).
import { useMemo } from 'react';
import { useLocation, useNavigate, useParams, useSearchParams } from 'react-router';

export interface Navigation {
  push(href: string): void;
  replace(href: string): void;
  back(): void;
  forward(): void;
  /** Nothing to do: screens load their own data. */
  refresh(): void;
  /** Nothing to do: screen modules load on first use. */
  prefetch(href: string): void;
}

export function useNavigation(): Navigation {
  const navigate = useNavigate();
  // A data router's navigate is stable, so the facade keeps its identity too.
  return useMemo<Navigation>(
    () => ({
      push: (href) => void navigate(href),
      replace: (href) => void navigate(href, { replace: true }),
      back: () => void navigate(-1),
      forward: () => void navigate(1),
      refresh: () => undefined,
      prefetch: () => undefined,
    }),
    [navigate],
  );
}

export function usePathname(): string {
  return useLocation().pathname;
}

export function useRouteParams(): Readonly<Partial<Record<string, string>>> {
  return useParams();
}

export function useQueryParams(): URLSearchParams {
  return useSearchParams()[0];
}

/** "/login" with `next` set to the given in-app location, so signing in comes back to it. */
export function loginHref(location: { pathname: string; search: string }): string {
  return `/login?next=${encodeURIComponent(location.pathname + location.search)}`;
}

/** Leaves for "/login" (replacing the entry), coming back here after signing in. */
export function useGoToLogin(): () => void {
  const nav = useNavigation();
  const location = useLocation();
  const href = loginHref(location);
  return useMemo(
    () => () => {
      nav.replace(href);
    },
    [nav, href],
  );
}
