// The records of events as the service answers them: the list's summaries,
// one event's detail with its albums and rule defaults, and its guest links.

export interface EventSummary {
  id: string;
  name: string;
  coverFileId: string | null;
  startsAt: string | null;
  endsAt: string | null;
  isUpcoming: boolean;
  albumCount: number;
  photoCount: number;
  linkCount: number;
  updatedAt: string;
}

export interface EventInfo {
  id: string;
  name: string;
  description: string | null;
  eventType: string | null;
  location: string | null;
  startsAt: string | null;
  endsAt: string | null;
  coverFileId: string | null;
  updatedAt: string;
}

export interface EventAlbum {
  albumId: string;
  name: string;
  coverFileId: string | null;
  photoCount: number;
  pinRequired: boolean;
  linkExcluded: boolean;
}

/** Null means "not set": the album's own setting, else the built-in default, applies. */
export interface RuleDefaults {
  photoVisibility: 'all' | 'face_only' | null;
  allowAnonView: boolean | null;
  viewPlatform: 'all' | 'mobile' | 'web' | null;
  hideFileNames: boolean | null;
  allowDownload: boolean | null;
}

export interface EventDetail {
  event: EventInfo;
  albums: EventAlbum[];
  ruleDefaults: RuleDefaults;
}

export interface EventLink {
  id: string;
  /** A path on the service's web site, such as "/e/{slug}". */
  url: string;
  scope: 'all' | 'selected';
  selectedAlbums: { name: string }[];
  permission: 'view' | 'view_download';
  passwordSet: boolean;
  accessCount: number;
  revokedAt: string | null;
}

export function isLive(link: EventLink): boolean {
  return link.revokedAt === null;
}
