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
