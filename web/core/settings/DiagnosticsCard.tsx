// The app settings' "Diagnostics" card (desktop only): the folder of the program's log and a zip of
// it with the versions and the device settings, for a support request.
import { useState } from 'react';
import { errorText } from '../api/error-text';
import { showToast } from '../app/toasts';
import { STORAGE_KEYS } from '../desktop/storage-keys';
import { chooseSavePath } from '../desktop/sync-commands';
import {
  exportDiagnostics,
  logFilePath,
  revealInFolder,
  type DiagnosticsSettings,
} from '../desktop/diagnostics-commands';

function deviceSettings(): DiagnosticsSettings {
  return {
    theme: localStorage.getItem(STORAGE_KEYS.theme),
    uploadTier: localStorage.getItem(STORAGE_KEYS.uploadTier),
    userAgent: navigator.userAgent,
    language: navigator.language,
  };
}

export function DiagnosticsCard() {
  const [exporting, setExporting] = useState(false);

  const openLogFolder = async () => {
    try {
      await revealInFolder(await logFilePath());
    } catch (error) {
      showToast('error', 'Could not open the log folder', errorText(error, 'Unknown error'));
    }
  };

  const exportZip = async () => {
    const path = await chooseSavePath('Export diagnostics', 'lumeno-diagnostics.zip').catch(
      (error: unknown) => {
        showToast('error', 'Could not export diagnostics', errorText(error, 'Unknown error'));
        return null;
      },
    );
    if (path === null) return;
    setExporting(true);
    try {
      await exportDiagnostics(path, deviceSettings());
      showToast('success', 'Diagnostics exported', path);
    } catch (error) {
      showToast('error', 'Could not export diagnostics', errorText(error, 'Unknown error'));
    } finally {
      setExporting(false);
    }
  };

  return (
    <section className="card settings-card" aria-labelledby="app-diagnostics">
      <h2 id="app-diagnostics" className="settings-card__title">
        Diagnostics
      </h2>
      <p>
        Lumeno keeps a log of what it does on this computer. It holds no passwords, sign-in tokens
        or photo links, so you can send it with a support request.
      </p>
      <button type="button" className="button button--block" onClick={() => void openLogFolder()}>
        Open log folder
      </button>
      <button
        type="button"
        className="button button--block"
        disabled={exporting}
        onClick={() => void exportZip()}
      >
        {exporting ? 'Exporting…' : 'Export diagnostics'}
      </button>
    </section>
  );
}
