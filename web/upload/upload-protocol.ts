// The records of the service's upload protocol, shared by the desktop queue
// and the in-page upload driver.

export interface IntentInput {
  filename: string;
  mimeType: string;
  sizeBytes: number;
  albumId?: string;
  folderId?: string;
  /** SHA-256 of the original file, 64 lower-case hex digits. */
  sourceSha256?: string;
  /** The applied tier, when it is not the plan's ceiling. */
  resolutionCode?: string;
  /** The original file's modification time (ISO 8601): the service takes it as the capture
   * time of a photo whose bytes name none. */
  fileModifiedAt?: string;
}

/** A file time in milliseconds as `fileModifiedAt`; nothing for a time no file could have. */
export function fileModifiedAt(ms: number | undefined): string | undefined {
  if (ms === undefined || !Number.isFinite(ms) || ms <= 0) return undefined;
  const date = new Date(ms);
  return Number.isNaN(date.getTime()) ? undefined : date.toISOString();
}

export interface UploadIntent {
  fileId: string;
  uploadUrl: string;
  headers: Record<string, string>;
  duplicateOf?: { fileId?: string } | null;
}

export interface IntentRejection {
  index: number;
  reason: string;
  code?: string;
}

export interface BatchIntentAnswer {
  accepted: UploadIntent[];
  rejected: IntentRejection[];
}

/** What the batch answer means for one item: its intent, its rejection, or neither. */
export interface PairedResult {
  intent?: UploadIntent;
  rejection?: { reason: string; code?: string };
}

/** The code with which the service refuses any more uploads for the account. */
export const STORAGE_LIMIT_EXCEEDED = 'STORAGE_LIMIT_EXCEEDED';
