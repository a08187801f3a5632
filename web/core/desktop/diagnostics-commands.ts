// The program's log file and its support zip, for "Open log folder" and "Export diagnostics".
import { invoke } from './bridge';

/** The absolute path of the program's current log file. */
export function logFilePath(): Promise<string> {
  return invoke<string>('log_file_path', {});
}

/** Settings the page adds to the zip: only what it chose, never a secret. */
export type DiagnosticsSettings = Record<string, string | number | boolean | null>;

/** Writes the zip of the logs, the versions and `settings` to `path`. */
export function exportDiagnostics(path: string, settings: DiagnosticsSettings): Promise<null> {
  return invoke<null>('export_diagnostics', { path, settings });
}

/** Shows a file selected in its folder, in the desktop's file manager. */
export function revealInFolder(path: string): Promise<null> {
  return invoke<null>('plugin:opener|reveal_item_in_dir', { path });
}
