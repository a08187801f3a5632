// Typed wrappers over the program's own eleven native commands and its one event.
// Argument keys are exactly what the native command table decodes; a failure
// reaches the caller as the native error text (a plain string).
import { invoke, listen, UPLOAD_PROGRESS_EVENT, type Unlisten } from './bridge';
import { readPreferRaw } from './prefer-raw';

export interface FileCandidate {
  absPath: string;
  name: string;
  relPath: string;
  sizeBytes: number;
  mtimeMs: number;
  mimeType: string;
  needsConversion: boolean;
}

export interface SkippedFile {
  name: string;
  reason: string;
}

export interface CandidateList {
  files: FileCandidate[];
  skipped: SkippedFile[];
  ignored: number;
}

export interface TransformOptions {
  maxEdge?: number | null;
  quality: number;
  byteCeiling?: number | null;
  fallbackEdges: readonly number[];
}

export interface TransformResult {
  path: string;
  filename: string;
  mimeType: string;
  sizeBytes: number;
  transformed: boolean;
  maxEdge: number | null;
}

export interface UploadProgress {
  key: string;
  sentBytes: number;
  totalBytes: number;
}

export function scanFolder(root: string): Promise<CandidateList> {
  return invoke<CandidateList>('upload_scan_folder', { root, preferRaw: readPreferRaw() });
}

export function inspectFiles(paths: readonly string[]): Promise<CandidateList> {
  return invoke<CandidateList>('upload_inspect_files', { paths, preferRaw: readPreferRaw() });
}

export interface UploadFormats {
  /** RAW and TIFF files are offered for upload as JPEG copies (needsConversion). */
  rawConversion: boolean;
}

export function uploadFormats(): Promise<UploadFormats> {
  return invoke<UploadFormats>('upload_formats');
}

export function hashFile(path: string): Promise<string> {
  return invoke<string>('upload_hash_file', { path });
}

export function transformFile(path: string, options: TransformOptions): Promise<TransformResult> {
  // Absent optional numbers are sent as null so the argument set is always the same five keys.
  return invoke<TransformResult>('upload_transform_file', {
    path,
    maxEdge: options.maxEdge ?? null,
    quality: options.quality,
    byteCeiling: options.byteCeiling ?? null,
    fallbackEdges: options.fallbackEdges,
  });
}

/** What a PUT sent: the SHA-256 of its bytes, for the confirm. */
export interface PutResult {
  sha256: string;
}

export function putFile(
  key: string,
  uploadUrl: string,
  headers: Readonly<Record<string, string>>,
  path: string,
): Promise<PutResult> {
  return invoke<PutResult>('upload_put_file', { key, uploadUrl, headers, path });
}

export async function cleanupTransforms(paths: readonly string[]): Promise<void> {
  // Nothing to delete is not worth a round trip to the shell.
  if (paths.length === 0) return;
  await invoke<number>('upload_cleanup_transforms', { paths });
}

/** The six upload commands under the names the upload queue expects. */
export const uploadEngine = {
  scanFolder,
  inspectFiles,
  hashFile,
  transformFile,
  putFile,
  cleanupTransforms,
} as const;

export type UploadEngine = typeof uploadEngine;

export function keychainGetRefreshToken(): Promise<string | null> {
  return invoke<string | null>('keychain_get_refresh_token');
}

export async function keychainSetRefreshToken(token: string): Promise<void> {
  await invoke<null>('keychain_set_refresh_token', { token });
}

export async function keychainDeleteRefreshToken(): Promise<void> {
  await invoke<null>('keychain_delete_refresh_token');
}

export async function restartApp(): Promise<void> {
  await invoke<null>('restart_app');
}

/** Subscribes to "upload-progress"; in a plain browser nothing ever arrives. */
export function listenUploadProgress(
  handler: (progress: UploadProgress) => void,
): Promise<Unlisten> {
  return listen(UPLOAD_PROGRESS_EVENT, (payload) => {
    handler(payload as UploadProgress);
  });
}
