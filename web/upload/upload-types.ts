// The records the desktop upload queue keeps per photo and hands to the screen.
import type {
  CandidateList,
  FileCandidate,
  PutResult,
  TransformOptions,
  TransformResult,
} from '../core/desktop/commands';
import type { TierCode, TierPlan } from './tiers';
import type { BatchIntentAnswer, IntentInput, UploadIntent } from './upload-protocol';

export type UploadState =
  'queued' | 'hashing' | 'preparing' | 'uploading' | 'confirming' | 'done' | 'skipped' | 'error';

export interface PreparedFile {
  file: TransformResult;
  /** The tier actually applied (a fallback edge may have been used). */
  tier: TierCode;
  requestedTier: TierCode;
}

/** Where one item goes: its album, and for a watched folder its rule and that rule's plan. */
export interface UploadTarget {
  albumId: string;
  /** The plan the item was queued with (a watched folder's own plan when ruleId is set). */
  tierPlan?: TierPlan;
  ruleId?: number;
}

export interface UploadItem {
  id: string;
  candidate: FileCandidate;
  state: UploadState;
  progress: number;
  message?: string;
  fileId?: string;
  /** The size `fileId` was declared with (-1: that id cannot take this file); unknown after a restart. */
  intentBytes?: number;
  prepared?: PreparedFile;
  target?: UploadTarget;
  /** The original's content hash, once read. */
  sha256?: string;
}

export interface UploadSummary {
  total: number;
  uploaded: number;
  skipped: number;
  failed: number;
  stopped: boolean;
  message?: string;
}

/** The service calls of one run. */
export interface UploadServicePort {
  intentBatch(items: IntentInput[]): Promise<BatchIntentAnswer>;
  intentSingle(input: IntentInput): Promise<UploadIntent>;
  refreshIntent(fileId: string): Promise<UploadIntent>;
  /** `sha256`: of the bytes put; the service refuses stored bytes that do not match. */
  confirm(fileId: string, sha256?: string): Promise<unknown>;
  /** The hashes among `hashes` that the album already holds. */
  duplicateCheck(albumId: string, hashes: readonly string[]): Promise<Set<string>>;
}

/** The sync engine commands one run uses. */
export interface UploadEnginePort {
  hashFile(path: string): Promise<string>;
  transformFile(path: string, options: TransformOptions): Promise<TransformResult>;
  putFile(
    key: string,
    uploadUrl: string,
    headers: Readonly<Record<string, string>>,
    path: string,
  ): Promise<PutResult>;
  cleanupTransforms(paths: readonly string[]): Promise<void>;
  /** What the files are now; resuming compares it with what was queued. */
  inspectFiles?(paths: readonly string[]): Promise<CandidateList>;
}

export type { TierPlan };
