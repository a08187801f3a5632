// The facade of named service endpoints, grouped by area. Each method fixes
// its HTTP method, path and query keys; payload shapes belong to the screens
// that call them, so results are typed by the caller (unknown by default).
import { albumPinHeaders } from './album-pin';
import type { ApiClient, RequestOptions, WithMeta } from './client';
import { queryString, type Query } from './query';

/** The signed-in account's record (GET and PATCH "/users/me"). */
export interface UserProfile {
  id: string;
  name: string;
  email: string;
  emailVerified: boolean;
  /** The account's role, "admin" for administrators. */
  role: string;
  createdAt: string;
  accountType: string | null;
  profession: string | null;
  /** International form, or null. */
  phone: string | null;
  phoneVerified: boolean;
  /** The channel that proved the number, or null. */
  phoneVerifiedChannel: string | null;
  /** Absent on services that do not say. */
  hasPassword?: boolean;
  /** A face is enrolled. */
  hasFace?: boolean;
  /** Upload parameters of the account; absent on services that set none. */
  limits?: Record<string, unknown>;
}

/** A page of a cursor-paged list; `nextCursor` is null or absent on the last page. */
export interface Page {
  nextCursor?: string | null;
}

export interface FilesPage extends Page {
  files: unknown[];
}

export type FilesQuery = Query & { albumPin?: string };
export type PublicFilesQuery = Query & { albumPin?: string };

const ALBUM_LIST_KEYS = ['sort', 'favorite', 'q', 'tag', 'before', 'limit'];
const FILE_LIST_KEYS = [
  'albumId',
  'folderId',
  'scope',
  'trash',
  'recent',
  'starred',
  'includeShared',
  'type',
  'sort',
  'limit',
  'before',
];
const FOLDER_LIST_KEYS = ['parentId', 'trash', 'includeShared', 'includeCounts', 'sort'];
const TYPE_SORT_KEYS = ['type', 'sort'];
const SEARCH_PAGE_KEYS = ['q', 'sort', 'limit', 'before'];
const TRASH_LIST_KEYS = ['type', 'sort', 'limit', 'before'];
const PAGE_KEYS = ['limit', 'before'];

const enc = encodeURIComponent;

function withPin(options: RequestOptions | undefined, pin: string | undefined): RequestOptions {
  return albumPinHeaders(pin, options) ?? {};
}

function authGroup(c: ApiClient) {
  return {
    register: <T = unknown>(body: unknown) => c.post<T>('/auth/register', body),
    verifyContact: <T = unknown>(body: unknown) => c.post<T>('/auth/verify-contact', body),
    requestVerifyContact: <T = unknown>(body: unknown) =>
      c.post<T>('/auth/verify-contact/request', body),
    login: <T = unknown>(body: unknown) => c.post<T>('/auth/login', body),
    loginPreflight: <T = unknown>(body: unknown) => c.post<T>('/auth/login/preflight', body),
    requestLoginOtp: <T = unknown>(body: unknown) => c.post<T>('/auth/login/otp/request', body),
    verifyLoginOtp: <T = unknown>(body: unknown) => c.post<T>('/auth/login/otp/verify', body),
    forgotPassword: <T = unknown>(body: unknown) => c.post<T>('/auth/forgot-password', body),
    resetPassword: <T = unknown>(body: unknown) => c.post<T>('/auth/reset-password', body),
    logout: <T = unknown>(refreshToken?: string) =>
      c.post<T>('/auth/logout', refreshToken === undefined ? {} : { refreshToken }),
    profile: <T = UserProfile>() => c.get<T>('/users/me'),
    stats: <T = unknown>() => c.get<T>('/users/me/stats'),
    updateProfile: <T = UserProfile>(body: unknown) => c.patch<T>('/users/me', body),
    changePassword: <T = unknown>(body: unknown) => c.post<T>('/users/me/password', body),
    requestPhoneChange: <T = unknown>(body: unknown) =>
      c.post<T>('/users/me/phone/change/request', body),
    verifyPhoneChange: <T = unknown>(body: unknown) =>
      c.post<T>('/users/me/phone/change/verify', body),
    deleteAccount: <T = unknown>(body: unknown) => c.delete<T>('/users/me', body),
    googleLogin: <T = unknown>(body: unknown) => c.post<T>('/auth/google', body),
    googleAccessTokenLogin: <T = unknown>(body: unknown) =>
      c.post<T>('/auth/google/access-token', body),
    requestEmailVerification: <T = unknown>(body: unknown = {}) =>
      c.post<T>('/auth/verify-email/request', body),
    verifyEmail: <T = unknown>(body: unknown) => c.post<T>('/auth/verify-email', body),
    lookupUser: <T = unknown>(email: string) => c.get<T>(`/users/lookup?email=${enc(email)}`),
  };
}

function sessionsGroup(c: ApiClient) {
  return {
    list: <T = unknown>() => c.get<T>('/auth/sessions'),
    revoke: <T = unknown>(id: string) => c.post<T>(`/auth/sessions/${id}/revoke`, {}),
    revokeAll: <T = unknown>() => c.post<T>('/auth/logout-all', {}),
  };
}

function albumsGroup(c: ApiClient) {
  return {
    list: <T = unknown>(query?: Query) => c.get<T>(`/albums${queryString(query, ALBUM_LIST_KEYS)}`),
    create: <T = unknown>(body: unknown) => c.post<T>('/albums', body),
    get: <T = unknown>(id: string, options?: RequestOptions) => c.get<T>(`/albums/${id}`, options),
    update: <T = unknown>(id: string, body: unknown, options?: RequestOptions) =>
      c.patch<T>(`/albums/${id}`, body, options),
    delete: <T = unknown>(id: string) => c.delete<T>(`/albums/${id}`),
    setCover: <T = unknown>(id: string, coverFileId: string | null) =>
      c.patch<T>(`/albums/${id}`, { coverFileId }),
    addFiles: <T = unknown>(id: string, fileIds: readonly string[]) =>
      c.patch<T>(`/albums/${id}/files`, { add: fileIds }),
    removeFiles: <T = unknown>(id: string, fileIds: readonly string[]) =>
      c.patch<T>(`/albums/${id}/files`, { remove: fileIds }),
    verifyPin: <T = unknown>(id: string, pin: string) =>
      c.post<T>(`/albums/${id}/verify-pin`, { pin }),
    listTags: <T = unknown>() => c.get<T>('/albums/tags'),
    setPublicFiles: <T = unknown>(id: string, body: unknown) =>
      c.patch<T>(`/albums/${id}/public-files`, body),
    getSettings: <T = unknown>(id: string, options?: RequestOptions) =>
      c.get<T>(`/albums/${id}/settings`, options),
    updateSettings: <T = unknown>(id: string, body: unknown) =>
      c.patch<T>(`/albums/${id}/settings`, body),
    updatePrefs: <T = unknown>(id: string, body: unknown) =>
      c.patch<T>(`/albums/${id}/prefs`, body),
    listMembers: <T = unknown>(id: string, options?: RequestOptions) =>
      c.get<T>(`/albums/${id}/members`, options),
    addMember: <T = unknown>(id: string, body: unknown) => c.post<T>(`/albums/${id}/members`, body),
    changeMemberRole: <T = unknown>(id: string, userId: string, body: unknown) =>
      c.post<T>(`/albums/${id}/members/${userId}`, body),
    removeMember: <T = unknown>(id: string, userId: string) =>
      c.delete<T>(`/albums/${id}/members/${userId}`),
    leave: <T = unknown>(id: string) => c.post<T>(`/albums/${id}/leave`),
  };
}

function filesGroup(c: ApiClient) {
  const listPage = <T extends FilesPage = FilesPage>(query?: FilesQuery) =>
    c.get<T>(`/files${queryString(query, FILE_LIST_KEYS)}`, withPin(undefined, query?.albumPin));
  return {
    list: async <F = unknown>(query?: FilesQuery) => (await listPage(query)).files as F[],
    listPage,
    thumbnailUrls: <T = unknown>(ids: readonly string[], options?: RequestOptions) =>
      c.post<T>('/files/thumbnail-urls', { ids }, options),
    uploadIntent: <T = unknown>(body: unknown, options?: RequestOptions) =>
      c.post<T>('/uploads/intent', body, options),
    uploadBatchIntent: <T = unknown>(body: unknown, options?: RequestOptions) =>
      c.post<T>('/uploads/intent-batch', body, options),
    refreshUploadIntent: <T = unknown>(fileId: string, options?: RequestOptions) =>
      c.post<T>(`/uploads/${fileId}/intent`, undefined, options),
    duplicateCheck: <T = unknown>(body: unknown, options?: RequestOptions) =>
      c.post<T>('/files/duplicate-check', body, options),
    /** With `sha256`, the service refuses the upload unless its stored bytes hash to it. */
    confirmUpload: <T = unknown>(fileId: string, body?: { sha256: string }) =>
      c.post<T>(`/uploads/${fileId}/confirm`, body),
    downloadUrl: <T = unknown>(id: string, options?: RequestOptions) =>
      c.get<T>(`/files/${id}/download`, options),
    thumbnailUrl: <T = unknown>(id: string, options?: RequestOptions) =>
      c.get<T>(`/files/${id}/thumbnail`, options),
    previewUrl: <T = unknown>(id: string, options?: RequestOptions) =>
      c.get<T>(`/files/${id}/preview`, options),
    update: <T = unknown>(id: string, body: unknown, options?: RequestOptions) =>
      c.patch<T>(`/files/${id}`, body, options),
    remove: <T = unknown>(id: string) => c.delete<T>(`/files/${id}`),
    permanentDelete: <T = unknown>(id: string) => c.delete<T>(`/files/${id}/permanent`),
    restore: <T = unknown>(id: string) => c.post<T>(`/files/${id}/restore`),
  };
}

function foldersGroup(c: ApiClient) {
  return {
    list: <T = unknown>(query?: Query) =>
      c.get<T>(`/folders${queryString(query, FOLDER_LIST_KEYS)}`),
    listTrash: <T = unknown>() => c.get<T>('/folders?trash=true'),
    getOne: <T = unknown>(id: string) => c.get<T>(`/folders/${id}`),
    getPath: <T = unknown>(id: string) => c.get<T>(`/folders/${id}/path`),
    create: <T = unknown>(body: unknown) => c.post<T>('/folders', body),
    update: <T = unknown>(id: string, body: unknown) => c.patch<T>(`/folders/${id}`, body),
    remove: <T = unknown>(id: string) => c.delete<T>(`/folders/${id}`),
    permanentDelete: <T = unknown>(id: string) => c.delete<T>(`/folders/${id}/permanent`),
    restore: <T = unknown>(id: string) => c.post<T>(`/folders/${id}/restore`),
  };
}

function faceGroup(c: ApiClient) {
  const getSession = <T = unknown>(id: string) => c.get<T>(`/scan/${id}`);
  return {
    enrollMe: <T = unknown>(selfieFileId: string) => c.post<T>('/face/me', { selfieFileId }),
    setProfileImageFromFile: <T = unknown>(fileId: string) =>
      c.post<T>('/face/me/from-file', { fileId }),
    scanLibrary: <T = unknown>(selfieFileId: string) => c.post<T>('/scan', { selfieFileId }),
    scanAlbum: <T = unknown>(albumId: string, selfieFileId: string) =>
      c.post<T>(`/albums/${albumId}/scan`, { selfieFileId }),
    getSession,
    getScanSession: getSession,
    listScans: <T = unknown>(query?: Query) => c.get<T>(`/scan${queryString(query, PAGE_KEYS)}`),
  };
}

function sharingGroup(c: ApiClient) {
  return {
    create: <T = unknown>(body: unknown) => c.post<T>('/shares', body),
    regenerateCode: <T = unknown>(id: string) => c.post<T>(`/shares/${id}/regenerate-code`, {}),
    list: <T = unknown>(query?: Query) => c.get<T>(`/shares${queryString(query, TYPE_SORT_KEYS)}`),
    revoke: <T = unknown>(id: string) => c.delete<T>(`/shares/${id}`),
    /** The album's live links: all of them for its owner, a member's own for a member. */
    albumShares: <T = unknown>(albumId: string) => c.get<T>(`/albums/${albumId}/shares`),
    listAccess: <T = unknown>(kind: string, id: string) => c.get<T>(`/shares/${kind}/${id}/users`),
    addAccess: <T = unknown>(kind: string, id: string, userId: string, role: string) =>
      c.post<T>(`/shares/${kind}/${id}/users/${userId}`, { role }),
    removeAccess: <T = unknown>(kind: string, id: string, userId: string) =>
      c.delete<T>(`/shares/${kind}/${id}/users/${userId}`),
    sharedWithMe: <T = unknown>(query?: Query) =>
      c.get<T>(`/shared-with-me${queryString(query, TYPE_SORT_KEYS)}`),
    metadata: <T = unknown>(token: string, options?: RequestOptions) =>
      c.get<T>(`/shared/${token}`, options),
    unlock: <T = unknown>(token: string, password: string) =>
      c.post<T>(`/shared/${token}/unlock`, { password }),
    // The service answers the cursor of this list in `meta`, as for the public album files.
    files: <T = unknown, M = Page>(
      token: string,
      query?: PublicFilesQuery,
      options?: RequestOptions,
    ): Promise<WithMeta<T, M>> =>
      c.getWithMeta<T, M>(
        `/shared/${token}/files${queryString(query, PAGE_KEYS)}`,
        withPin(options, query?.albumPin),
      ),
    contents: <T = unknown>(token: string) => c.get<T>(`/shared/${token}/contents`),
    joinByLink: <T = unknown>(body: unknown) => c.post<T>('/albums/join/link', body),
  };
}

function trashGroup(c: ApiClient) {
  return {
    list: <T = unknown>(query?: Query) => c.get<T>(`/trash${queryString(query, TRASH_LIST_KEYS)}`),
    empty: <T = unknown>() => c.delete<T>('/trash'),
  };
}

function activityGroup(c: ApiClient) {
  return {
    list: <T = unknown>(query?: Query) =>
      c.get<T>(`/activity${queryString(query, ['type', 'sort', 'limit'])}`),
  };
}

function searchGroup(c: ApiClient) {
  return {
    search: <T = unknown>(q: string, type?: string) =>
      c.get<T>(
        `/search?q=${enc(q)}${type !== undefined && type !== '' ? `&type=${enc(type)}` : ''}`,
      ),
    // One kind a page at a time; the cursor of the next page travels in `meta`.
    page: <T = unknown>(
      kind: 'albums' | 'files' | 'events',
      query: Query & { q: string },
    ): Promise<WithMeta<T, Page>> =>
      c.getWithMeta<T, Page>(`/search/${kind}${queryString(query, SEARCH_PAGE_KEYS)}`),
  };
}

function eventsGroup(c: ApiClient) {
  return {
    list: <T = unknown>(query?: Query) =>
      c.get<T>(`/events${queryString(query, ['q', 'sort', 'before', 'limit'])}`),
    create: <T = unknown>(body: unknown) => c.post<T>('/events', body),
    get: <T = unknown>(id: string, options?: RequestOptions) => c.get<T>(`/events/${id}`, options),
    update: <T = unknown>(id: string, body: unknown) => c.patch<T>(`/events/${id}`, body),
    delete: <T = unknown>(id: string) => c.delete<T>(`/events/${id}`),
    attachAlbum: <T = unknown>(id: string, albumId: string) =>
      c.post<T>(`/events/${id}/albums`, { albumId }),
    updateAssociation: <T = unknown>(id: string, albumId: string, body: unknown) =>
      c.patch<T>(`/events/${id}/albums/${albumId}`, body),
    reorder: <T = unknown>(id: string, albumIds: readonly string[]) =>
      c.patch<T>(`/events/${id}/albums/order`, { albumIds }),
    detachAlbum: <T = unknown>(id: string, albumId: string) =>
      c.delete<T>(`/events/${id}/albums/${albumId}`),
    listLinks: <T = unknown>(id: string, options?: RequestOptions) =>
      c.get<T>(`/events/${id}/links`, options),
    createLink: <T = unknown>(id: string, body: unknown) => c.post<T>(`/events/${id}/links`, body),
    revokeLink: <T = unknown>(id: string, linkId: string) =>
      c.post<T>(`/events/${id}/links/${linkId}/revoke`, {}),
    publicPage: <T = unknown>(slug: string, options?: RequestOptions) =>
      c.get<T>(`/e/${slug}`, options),
    publicUnlock: <T = unknown>(slug: string, password: string) =>
      c.post<T>(`/e/${slug}/unlock`, { password }),
    publicAlbumFiles: <T = unknown, M = Page>(
      slug: string,
      albumId: string,
      query?: PublicFilesQuery,
      options?: RequestOptions,
    ): Promise<WithMeta<T, M>> =>
      c.getWithMeta<T, M>(
        `/e/${slug}/albums/${albumId}/files${queryString(query, PAGE_KEYS)}`,
        withPin(options, query?.albumPin),
      ),
    publicDownload: <T = unknown>(
      slug: string,
      albumId: string,
      fileId: string,
      albumPin?: string,
      options?: RequestOptions,
    ) =>
      c.get<T>(`/e/${slug}/albums/${albumId}/files/${fileId}/download`, withPin(options, albumPin)),
  };
}

export function createServiceApi(client: ApiClient) {
  const auth = authGroup(client);
  return {
    auth,
    users: auth,
    sessions: sessionsGroup(client),
    albums: albumsGroup(client),
    files: filesGroup(client),
    folders: foldersGroup(client),
    face: faceGroup(client),
    sharing: sharingGroup(client),
    trash: trashGroup(client),
    activity: activityGroup(client),
    search: searchGroup(client),
    events: eventsGroup(client),
  };
}

export type ServiceApi = ReturnType<typeof createServiceApi>;
