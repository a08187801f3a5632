// "Scan to open": an event link's QR code with its address.
import { copyLink } from './copy-link';
import { DialogPanel } from './DialogPanel';
import { QrCode } from './QrCode';

export function LinkQr({ address }: { address: string }) {
  return (
    <div className="event-qr">
      <QrCode value={address} label="Event link QR code" />
      <p className="event-qr__address">{address}</p>
    </div>
  );
}

export function QrDialog({ address, onClose }: { address: string; onClose: () => void }) {
  return (
    <DialogPanel title="Scan to open" onClose={onClose}>
      <LinkQr address={address} />
      <div className="event-dialog__actions">
        <button type="button" className="button" onClick={() => void copyLink(address)}>
          Copy link
        </button>
        <button type="button" className="button button--primary" onClick={onClose}>
          Close
        </button>
      </div>
    </DialogPanel>
  );
}
