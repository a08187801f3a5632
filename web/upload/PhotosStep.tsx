// Step 2 of the upload screen: the two native pickers, keeping a folder in
// sync (on the desktop), and the upload size.
import { Icons, Link, useRawConversion } from '../core';
import { tierLabel, type TierCode } from './tiers';

export interface PhotosStepProps {
  albumName: string | null;
  reading: boolean;
  running: boolean;
  tier: TierCode;
  onPick: (kind: 'files' | 'folder') => void;
  /** Binds a folder to the album for good; absent where that is not possible. */
  onKeepInSync?: () => void;
  onBack: () => void;
}

export function PhotosStep({
  albumName,
  reading,
  running,
  tier,
  onPick,
  onKeepInSync,
  onBack,
}: PhotosStepProps) {
  const disabled = reading || running || albumName === null;
  const rawConversion = useRawConversion();
  const filesHint = running
    ? 'Wait for this batch to finish first'
    : reading
      ? 'Reading the selection...'
      : 'Hand-pick photos from any folder';
  return (
    <section
      className={albumName === null ? 'card upload-step upload-step--dimmed' : 'card upload-step'}
      aria-labelledby="upload-step-photos"
    >
      <p className="upload-step__kicker">Step 2</p>
      <h2 id="upload-step-photos" className="upload-step__title">
        Add your photos
      </h2>
      <p className="upload-step__text">
        {albumName === null ? (
          'No album selected yet'
        ) : (
          <>
            Uploading into <strong>{albumName}</strong>
          </>
        )}
      </p>
      <div className="upload-pickers">
        <button
          type="button"
          className="upload-picker"
          disabled={disabled}
          onClick={() => {
            onPick('files');
          }}
        >
          <Icons.images size={24} />
          <span className="upload-picker__title">Choose files</span>
          <span className="upload-picker__hint">{filesHint}</span>
        </button>
        <button
          type="button"
          className="upload-picker"
          disabled={disabled}
          onClick={() => {
            onPick('folder');
          }}
        >
          <Icons.albums size={24} />
          <span className="upload-picker__title">Choose a folder</span>
          <span className="upload-picker__hint">
            Take every photo inside it, sub-folders included
          </span>
        </button>
        {onKeepInSync === undefined ? null : (
          <button
            type="button"
            className="upload-picker"
            disabled={reading || albumName === null}
            onClick={onKeepInSync}
          >
            <Icons.upload size={24} />
            <span className="upload-picker__title">Keep a folder in sync</span>
            <span className="upload-picker__hint">
              Its photos go up now, and new ones by themselves
            </span>
          </button>
        )}
      </div>
      <p className="upload-muted">
        {rawConversion
          ? 'JPEG, PNG, GIF, WebP and HEIC go up as they are; RAW and TIFF go up as JPEG copies.'
          : 'JPEG, PNG, GIF, WebP and HEIC only. RAW and TIFF are listed as skipped, not uploaded.'}
      </p>
      <div className="upload-size-row">
        <div>
          <p className="upload-size-row__title">
            Upload size <span className="pill">{tierLabel(tier)}</span>
          </p>
          <p className="upload-muted">Your originals stay where they are.</p>
        </div>
        <Link href="/settings/upload" className="button">
          Change
        </Link>
      </div>
      <div className="upload-step__actions">
        <button type="button" className="button" onClick={onBack}>
          Back
        </button>
      </div>
    </section>
  );
}
