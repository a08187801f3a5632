// The question asked once, after the first folder is kept in sync: a folder is only watched while
// the program runs, so without a start at sign-in it stops after every restart of the computer.
// Mounted once in the app frame; any screen that adds a watched folder reaches it by the window
// event that adding one sends.
import { useEffect, useState } from 'react';
import { errorText } from '../api/error-text';
import { showToast } from '../app/toasts';
import { onWindowEvent } from '../app/window-events';
import { ConfirmDialog } from '../components/dialogs';
import { setAutostart, shouldOfferAutostart } from '../desktop/autostart';
import { WINDOW_EVENTS } from '../desktop/storage-keys';

export function AutostartOffer() {
  const [open, setOpen] = useState(false);
  useEffect(
    () =>
      onWindowEvent(WINDOW_EVENTS.watchRuleAdded, () => {
        void shouldOfferAutostart().then((due) => {
          if (due) setOpen(true);
        });
      }),
    [],
  );
  const accept = () => {
    setOpen(false);
    setAutostart(true).then(
      () => {
        showToast('success', 'Lumeno will start when you sign in');
      },
      (error: unknown) => {
        showToast('error', 'Could not turn on start at sign-in', errorText(error, 'Unknown error'));
      },
    );
  };
  return (
    <ConfirmDialog
      isOpen={open}
      title="Start Lumeno when you sign in so your folders stay in sync?"
      message="Lumeno then starts in the tray each time you sign in to this computer. You can change this in App settings."
      confirmLabel="Start at sign-in"
      cancelLabel="Not now"
      onConfirm={accept}
      onCancel={() => {
        setOpen(false);
      }}
    />
  );
}
