// The link and image components screens use; web-app-only properties
// (prefetch, scroll, locale, image optimisation) are accepted and ignored.
import type { AnchorHTMLAttributes, CSSProperties, ReactNode } from 'react';
import { Link as RouterLink } from 'react-router';

export type AppLinkProps = Omit<AnchorHTMLAttributes<HTMLAnchorElement>, 'href'> & {
  href: string;
  replace?: boolean;
  children?: ReactNode;
  prefetch?: unknown;
  scroll?: unknown;
  locale?: unknown;
  shallow?: unknown;
};

const IGNORED_LINK_PROPS: ReadonlySet<string> = new Set([
  'prefetch',
  'scroll',
  'locale',
  'shallow',
]);

export function Link({ href, replace, children, ...props }: AppLinkProps) {
  const rest = Object.fromEntries(
    Object.entries(props).filter(([name]) => !IGNORED_LINK_PROPS.has(name)),
  );
  return (
    <RouterLink to={href} replace={replace ?? false} {...rest}>
      {children}
    </RouterLink>
  );
}

export interface AppImageProps {
  src: string;
  alt: string;
  width?: number | string;
  height?: number | string;
  style?: CSSProperties;
  className?: string;
  [ignored: string]: unknown;
}

export function Image({ src, alt, width, height, style, className }: AppImageProps) {
  return (
    <img src={src} alt={alt} width={width} height={height} style={style} className={className} />
  );
}
