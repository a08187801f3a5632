// The shared surface that screen modules import from the core.
export { albumPinHeaders } from './api/album-pin';
export { ApiClient } from './api/client';
export type { ApiClientConfig, Envelope, RequestOptions, Transport, WithMeta } from './api/client';
export { ApiError, isAuthError, ServiceUnreachableError } from './api/errors';
export type { ApiErrorBody } from './api/errors';
export { errorCode, errorText, errorTraceId } from './api/error-text';
export { getServiceApi } from './api/get-service-api';
export type { FilesPage, Page, ServiceApi, UserProfile } from './api/service-api';
export { formatBytes } from './app/format-bytes';
export { Icons } from './app/icons';
export type { IconName } from './app/icons';
export { Image, Link } from './app/Link';
export {
  loginHref,
  useGoToLogin,
  useNavigation,
  usePathname,
  useQueryParams,
  useRouteParams,
} from './app/navigation';
export type { Navigation } from './app/navigation';
export { isAppRoute } from './app/route-table';
export { SearchBox } from './app/SearchBox';
export { showToast } from './app/toasts';
export { emitWindowEvent, onWindowEvent } from './app/window-events';
export { getUpdateController } from './app/boot';
export { MAKER_SITE, PRODUCT_NAME, WEB_ORIGIN, apiBaseUrl } from './config';
export { STORAGE_KEYS, WINDOW_EVENTS } from './desktop/storage-keys';
export { readPreferRaw, storePreferRaw } from './desktop/prefer-raw';
export { useRawConversion } from './desktop/use-raw-conversion';
export { ErrorCard, LoadingBlock } from './components/async-state';
export { Avatar } from './components/avatar';
export { ConfirmDialog, PromptDialog } from './components/dialogs';
export { EmptyState } from './components/empty-state';
export { Menu, MenuItem } from './components/menu';
export type { MenuProps } from './components/menu';
export { Modal } from './components/modal';
export type { ModalProps } from './components/modal';
export { PageHeader } from './components/page-header';
export { profileInitials } from './components/profile-initials';
export { localDateTime, photoCountText, relativeTime, timeAgo } from './components/relative-time';
export type { LongAgo } from './components/relative-time';
export { ResourceView } from './components/resource-view';
export { useCloseOnOutsidePress } from './components/use-close-on-outside-press';
export { SegmentedControl } from './components/segmented-control';
export { ListSkeleton, PhotoGridSkeleton } from './components/skeleton';
export { useBusyAction } from './data/use-busy-action';
export { useLoginOnAuthError } from './data/use-login-on-auth-error';
export { useNow } from './data/use-now';
export { publishProfile, useProfile } from './data/use-profile';
export { useResource } from './data/use-resource';
export type { Resource, ResourceState } from './data/use-resource';
export { clearAccessToken, hasAccessToken } from './session/access-token';
export { signOut } from './session/sign-out';
export { useContactEmails } from './settings/use-contact-emails';
