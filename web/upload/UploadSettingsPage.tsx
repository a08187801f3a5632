// "/settings/upload": the size photos go up at from this device, and the
// folders this device keeps in sync.
import { useEffect, useState } from 'react';
import { readPreferRaw, storePreferRaw } from '../core';
import { SettingsFrame } from '../screens/settings/SettingsFrame';
import {
  clearStoredTier,
  onTierChanged,
  readStoredTier,
  storeTier,
  tierLabel,
  TIERS,
} from './tiers';
import { WatchedFolders } from './WatchedFolders';
import './upload-page.css';

export function UploadSettingsPage() {
  const [stored, setStored] = useState(readStoredTier);
  useEffect(
    () =>
      onTierChanged(() => {
        setStored(readStoredTier());
      }),
    [],
  );
  const selected = stored ?? 'original';
  const [preferRaw, setPreferRaw] = useState(readPreferRaw);

  return (
    <SettingsFrame title="Upload size" subtitle="Your originals stay where they are.">
      <section className="card settings-card" aria-labelledby="upload-size-heading">
        <p className="upload-step__kicker">Upload</p>
        <h2 id="upload-size-heading" className="settings-card__title">
          What size do you upload at?
        </h2>
        <div className="upload-tiers" role="radiogroup" aria-label="Upload size">
          {TIERS.map((tier) => {
            const checked = tier.code === selected;
            return (
              <label
                key={tier.code}
                className={checked ? 'upload-tier upload-tier--selected' : 'upload-tier'}
              >
                <input
                  type="radio"
                  name="upload-tier"
                  value={tier.code}
                  checked={checked}
                  onChange={() => {
                    setStored(tier.code);
                    storeTier(tier.code);
                  }}
                />
                <span className="upload-tier__text">
                  <span className="upload-tier__label">{tier.label}</span>
                  <span className="upload-muted">{tier.hint}</span>
                </span>
                {checked ? (
                  <span className="upload-tier__check" aria-hidden="true">
                    ✓
                  </span>
                ) : null}
              </label>
            );
          })}
        </div>
        {stored === undefined ? (
          <p className="upload-muted">
            Nothing chosen yet: photos go up at <strong>{tierLabel('original')}</strong> size.
          </p>
        ) : (
          <p className="upload-muted">
            Uploading at {tierLabel(stored)}.{' '}
            <button
              type="button"
              className="button"
              onClick={() => {
                setStored(undefined);
                clearStoredTier();
              }}
            >
              Use the default
            </button>
          </p>
        )}
        <label className="upload-tier">
          <input
            type="checkbox"
            checked={preferRaw}
            onChange={(event) => {
              setPreferRaw(event.target.checked);
              storePreferRaw(event.target.checked);
            }}
          />
          <span className="upload-tier__text">
            <span className="upload-tier__label">Prefer RAW</span>
            <span className="upload-muted">
              When a RAW photo has a JPEG of the same name beside it, upload the RAW one
            </span>
          </span>
        </label>
      </section>
      <section className="card settings-card" aria-labelledby="watched-folders-heading">
        <p className="upload-step__kicker">Sync</p>
        <h2 id="watched-folders-heading" className="settings-card__title">
          Folders kept in sync
        </h2>
        <WatchedFolders />
      </section>
    </SettingsFrame>
  );
}
