// The frame around every signed-in screen: sidebar, header with search and user
// menu, quick bar, mobile drawer and search overlay, and the profile guard
// that sends signed-out users to "/login" and unverified ones to "/verify-email".
import { lazy, Suspense, useEffect, useRef, useState } from 'react';
import { Outlet } from 'react-router';
import { isAuthError } from '../api/errors';
import { Avatar } from '../components/avatar';
import { Menu, MenuItem } from '../components/menu';
import { Modal } from '../components/modal';
import { PRODUCT_NAME } from '../config';
import { hasDesktopFlag } from '../desktop/bridge';
import { openExternal } from '../desktop/plugins';
import { WINDOW_EVENTS } from '../desktop/storage-keys';
import { AutostartOffer } from '../settings/AutostartOffer';
import { DEFAULT_CONTACTS, supportHref } from '../settings/contact';
import { Icons } from './icons';
import { Link } from './Link';
import { isNavItemActive, navSections, QUICK_BAR, type NavSection } from './nav-model';
import { useGoToLogin, useNavigation, usePathname } from './navigation';
import { LoadingFallback } from './LoadingFallback';
import { SearchBox } from './SearchBox';
import { useProfile } from '../data/use-profile';
import { signOut } from '../session/sign-out';
import { emitWindowEvent } from './window-events';
import './AppShell.css';

/** The profile's optional upload limits, as the upload queue reads them. */
interface UploadLimitsShape {
  imageQuality?: unknown;
  maxImageBytes?: unknown;
}

// The desktop's background sync (watched folders, the upload journal), loaded only there.
const DesktopSync = lazy(() =>
  import('../../upload/DesktopSync').then((m) => ({ default: m.DesktopSync })),
);

function searchHref(text: string): string {
  return text === '' ? '/photos/search' : `/photos/search?q=${encodeURIComponent(text)}`;
}

function Brand({ size }: { size: number }) {
  return (
    <Link href="/photos" className="brand">
      <img src="/brand/lumeno-icon.png" alt="" width={size} height={size} />
      <span className="brand__name">{PRODUCT_NAME}</span>
    </Link>
  );
}

function NavSections({ sections, pathname }: { sections: NavSection[]; pathname: string }) {
  return (
    <>
      {sections.map((section) => (
        <nav key={section.title} className="nav-section" aria-label={section.title}>
          <p className="nav-section__title">{section.title}</p>
          <ul className="nav-section__list">
            {section.items.map((item) => {
              const Icon = Icons[item.icon];
              if (item.available === false) {
                return (
                  <li key={item.href}>
                    <span
                      className="nav-item nav-item--disabled"
                      aria-disabled="true"
                      title={`${item.label} - coming soon`}
                    >
                      <Icon />
                      <span>{item.label}</span>
                      <span className="pill">Soon</span>
                    </span>
                  </li>
                );
              }
              const active = isNavItemActive(item, pathname);
              return (
                <li key={item.href}>
                  <Link
                    href={item.href}
                    className={`nav-item${active ? ' nav-item--active' : ''}${item.accent === 'events' ? ' nav-item--events' : ''}`}
                    aria-current={active ? 'page' : undefined}
                  >
                    <Icon />
                    <span>{item.label}</span>
                  </Link>
                </li>
              );
            })}
          </ul>
        </nav>
      ))}
    </>
  );
}

function NewMenu() {
  const pathname = usePathname();
  const nav = useNavigation();
  return (
    <Menu
      label="New album or upload"
      className="new-menu"
      triggerClassName="button button--primary new-menu__trigger"
      trigger={
        <>
          <Icons.plus />
          <span>New</span>
        </>
      }
    >
      <MenuItem
        onSelect={(close) => {
          close();
          if (pathname === '/photos/albums') emitWindowEvent(WINDOW_EVENTS.newAlbum);
          else nav.push('/photos/albums?new=1');
        }}
      >
        <Icons.albums size={18} /> New album
      </MenuItem>
      <MenuItem
        onSelect={(close) => {
          close();
          nav.push('/photos/upload');
        }}
      >
        <Icons.upload size={18} /> Upload photos
      </MenuItem>
    </Menu>
  );
}

function SidebarContent({ sections, pathname }: { sections: NavSection[]; pathname: string }) {
  const support = DEFAULT_CONTACTS.support;
  return (
    <div className="sidebar__content">
      <div className="sidebar__top">
        <Brand size={28} />
        <NewMenu />
        <NavSections sections={sections} pathname={pathname} />
      </div>
      <div className="sidebar__bottom">
        <div className="promo-card">
          <p className="promo-card__title">Bring your moments to life</p>
          <p className="promo-card__text">
            Create albums, share with your guests and keep your memories safe - all in one place.
          </p>
        </div>
        <a
          className="help-link"
          href={supportHref(support)}
          aria-label={support === '' ? 'Contact support' : 'Contact support by email'}
          onClick={(event) => {
            // The webview does not hand mailto: to the desktop by itself.
            if (support !== '' && hasDesktopFlag()) {
              event.preventDefault();
              void openExternal(supportHref(support));
            }
          }}
        >
          <Icons.mail size={18} />
          <span>
            <span className="help-link__small">Need help?</span>
            <span className="help-link__main">Contact Support</span>
          </span>
        </a>
      </div>
    </div>
  );
}

function UserMenu({ name, email }: { name: string; email: string }) {
  const [signingOut, setSigningOut] = useState(false);
  const nav = useNavigation();

  const logOut = async (close: () => void) => {
    if (signingOut) return;
    setSigningOut(true);
    await signOut();
    close();
    setSigningOut(false);
    nav.push('/login');
  };

  return (
    <Menu
      label="Account menu"
      className="user-menu"
      triggerClassName="user-menu__trigger"
      trigger={<Avatar name={name} />}
      alignRight
    >
      <div className="menu__header">
        <p className="menu__name">{name === '' ? 'Guest' : name}</p>
        {email === '' ? null : <p className="menu__email">{email}</p>}
      </div>
      <MenuItem
        onSelect={(close) => {
          close();
          nav.push('/settings/profile');
        }}
      >
        <Icons.user size={18} /> Profile
      </MenuItem>
      <MenuItem onSelect={(close) => void logOut(close)}>
        <Icons.logout size={18} /> {signingOut ? 'Signing out…' : 'Log out'}
      </MenuItem>
    </Menu>
  );
}

function Drawer({
  sections,
  pathname,
  onClose,
}: {
  sections: NavSection[];
  pathname: string;
  onClose: () => void;
}) {
  // The modal frame focuses the first link or button: the close button.
  return (
    <Modal label="Navigation menu" className="drawer" onClose={onClose} closeOnBackdrop>
      <button type="button" className="icon-button" aria-label="Close menu" onClick={onClose}>
        <Icons.close />
      </button>
      <SidebarContent sections={sections} pathname={pathname} />
    </Modal>
  );
}

function SearchOverlay({
  initial,
  onSubmit,
  onClose,
}: {
  initial: string;
  onSubmit: (text: string) => void;
  onClose: () => void;
}) {
  const [text, setText] = useState(initial);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    // After the overlay's opening transition, so the keyboard does not jump.
    const timer = setTimeout(() => input.current?.focus(), 100);
    return () => {
      clearTimeout(timer);
    };
  }, []);
  return (
    <Modal label="Search" className="search-overlay" onClose={onClose} closeOnBackdrop>
      <SearchBox
        value={text}
        onChange={setText}
        onSubmit={onSubmit}
        inputRef={input}
        placeholder="Search photos and albums…"
      />
      <button
        type="button"
        className="button button--primary"
        onClick={() => {
          onSubmit(text.trim());
        }}
      >
        Search
      </button>
      <button type="button" className="icon-button" aria-label="Close search" onClick={onClose}>
        <Icons.close />
      </button>
    </Modal>
  );
}

export function AppShell() {
  const pathname = usePathname();
  const nav = useNavigation();
  const { state: profileState } = useProfile();
  const goToLogin = useGoToLogin();
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [overlayOpen, setOverlayOpen] = useState(false);
  const searchRef = useRef<HTMLInputElement>(null);
  const screenRef = useRef<HTMLElement>(null);
  const [searchText, setSearchText] = useState('');
  const [drawerPath, setDrawerPath] = useState(pathname);

  // The drawer closes on every change of path.
  if (drawerPath !== pathname) {
    setDrawerPath(pathname);
    setDrawerOpen(false);
  }

  useEffect(() => {
    if (profileState.status === 'error' && isAuthError(profileState.error)) goToLogin();
    if (profileState.status === 'ready' && !profileState.data.emailVerified) {
      nav.push('/verify-email');
    }
  }, [profileState, nav, goToLogin]);

  const profile = profileState.status === 'ready' ? profileState.data : undefined;
  const sections = navSections(profile?.role);
  const submitSearch = (text: string) => {
    setOverlayOpen(false);
    nav.push(searchHref(text));
  };

  return (
    <div className="app-shell">
      {/* Ahead of the sidebar's many links: a keyboard reaches the search or the screen at once. */}
      <nav className="skip-links" aria-label="Skip links">
        <a
          href="#app-search"
          className="skip-link"
          onClick={(event) => {
            event.preventDefault();
            const box = searchRef.current;
            // Below 900px the header's box is hidden and its search button opens the overlay.
            if (box !== null && box.offsetParent !== null) box.focus();
            else setOverlayOpen(true);
          }}
        >
          Skip to search
        </a>
        <a
          href="#app-screen"
          className="skip-link"
          onClick={(event) => {
            event.preventDefault();
            screenRef.current?.focus();
          }}
        >
          Skip to content
        </a>
      </nav>
      <aside className="sidebar">
        <SidebarContent sections={sections} pathname={pathname} />
      </aside>
      <div className="main-column">
        <header className="app-header">
          <button
            type="button"
            className="icon-button narrow-only"
            aria-label="Open menu"
            onClick={() => {
              setDrawerOpen(true);
            }}
          >
            <Icons.menu />
          </button>
          <span className="narrow-only">
            <Brand size={24} />
          </span>
          <SearchBox
            inputRef={searchRef}
            className="wide-only app-header__search"
            value={searchText}
            onChange={setSearchText}
            onSubmit={submitSearch}
            placeholder="Search photos and albums…"
          />
          <button
            type="button"
            className="icon-button narrow-only"
            aria-label="Open search"
            onClick={() => {
              setOverlayOpen(true);
            }}
          >
            <Icons.search />
          </button>
          <UserMenu name={profile?.name ?? ''} email={profile?.email ?? ''} />
        </header>
        <main id="app-screen" ref={screenRef} className="screen" tabIndex={-1}>
          <Suspense fallback={<LoadingFallback />}>
            <Outlet />
          </Suspense>
        </main>
        {hasDesktopFlag() && <AutostartOffer />}
      </div>
      <nav className="quick-bar" aria-label="Quick navigation">
        {QUICK_BAR.map((item) => {
          const Icon = Icons[item.icon];
          const active = item.isActive(pathname);
          return (
            <Link
              key={item.href}
              href={item.href}
              className={`quick-bar__item${active ? ' quick-bar__item--active' : ''}`}
              aria-current={active ? 'page' : undefined}
            >
              <Icon size={20} />
              <span>{item.label}</span>
            </Link>
          );
        })}
      </nav>
      {drawerOpen ? (
        <Drawer
          sections={sections}
          pathname={pathname}
          onClose={() => {
            setDrawerOpen(false);
          }}
        />
      ) : null}
      {profile !== undefined && profile.emailVerified && hasDesktopFlag() ? (
        <Suspense fallback={null}>
          <DesktopSync
            account={profile.id}
            limits={(profile as { limits?: UploadLimitsShape }).limits ?? null}
          />
        </Suspense>
      ) : null}
      {overlayOpen ? (
        <SearchOverlay
          initial={searchText}
          onSubmit={submitSearch}
          onClose={() => {
            setOverlayOpen(false);
          }}
        />
      ) : null}
    </div>
  );
}
