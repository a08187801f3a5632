// Step 1 of the upload screen: the destination album, found by name, or a new one.
import { useId, useState } from 'react';
import { Icons } from '../core';
import { albumAccent, albumCountText, albumHint } from './upload-texts';
import type { UploadAlbum } from './use-upload-albums';

const SHOWN = 24;

export interface AlbumStepProps {
  albums: UploadAlbum[] | null;
  selectedId: string;
  onSelect: (id: string) => void;
  onCreate: () => void;
  onNext: () => void;
}

export function AlbumStep({ albums, selectedId, onSelect, onCreate, onNext }: AlbumStepProps) {
  const [search, setSearch] = useState('');
  const searchId = useId();
  const query = search.trim().toLowerCase();
  const list = albums ?? [];
  const matches = query === '' ? list : list.filter((a) => a.name.toLowerCase().includes(query));
  const shown = matches.slice(0, SHOWN);

  return (
    <section className="card upload-step" aria-labelledby="upload-step-album">
      <p className="upload-step__kicker">Step 1</p>
      <h2 id="upload-step-album" className="upload-step__title">
        Choose an album
      </h2>
      <p className="upload-step__text">
        Photos can only live in an album. This is where they will land.
      </p>

      {albums === null ? (
        <div className="upload-albums__loading" role="status" aria-label="Loading albums" />
      ) : albums.length === 0 ? (
        <div className="upload-empty">
          <p className="upload-empty__title">No albums yet</p>
          <p>Create one and the pickers below unlock.</p>
          <button type="button" className="button button--primary" onClick={onCreate}>
            Create album
          </button>
        </div>
      ) : (
        <>
          <div className="upload-albums__search">
            <label htmlFor={searchId} className="visually-hidden">
              Find an album
            </label>
            <input
              id={searchId}
              type="search"
              className="input"
              placeholder="Find an album"
              value={search}
              onChange={(event) => {
                setSearch(event.target.value);
              }}
            />
            <span className="upload-muted">
              {albumCountText(matches.length, list.length, query !== '')}
            </span>
          </div>
          <div className="upload-albums" role="listbox" aria-label="Destination album">
            {shown.map((album) => {
              const selected = album.id === selectedId;
              const accent = albumAccent(album.id);
              return (
                <button
                  key={album.id}
                  type="button"
                  role="option"
                  aria-selected={selected}
                  className={selected ? 'upload-album upload-album--selected' : 'upload-album'}
                  title={album.name}
                  onClick={() => {
                    onSelect(album.id);
                  }}
                >
                  <span
                    className="upload-album__icon"
                    style={{
                      background: `var(--lumeno-accent-${accent}-bg)`,
                      color: `var(--lumeno-accent-${accent}-fg)`,
                    }}
                  >
                    <Icons.albums size={20} />
                  </span>
                  <span className="upload-album__text">
                    <span className="upload-album__name">{album.name}</span>
                    <span className="upload-album__hint">{albumHint(album.photoCount)}</span>
                  </span>
                  {selected ? (
                    <span className="upload-album__check" aria-hidden="true">
                      ✓
                    </span>
                  ) : null}
                </button>
              );
            })}
            <button type="button" className="upload-album upload-album--new" onClick={onCreate}>
              <span className="upload-album__icon upload-album__icon--new">
                <Icons.plus size={20} />
              </span>
              <span className="upload-album__text">
                <span className="upload-album__name">New album</span>
                <span className="upload-album__hint">Create</span>
              </span>
            </button>
          </div>
          {matches.length === 0 ? (
            <p className="upload-muted">No album matches “{search.trim()}”.</p>
          ) : matches.length > SHOWN ? (
            <p className="upload-muted">
              Showing {shown.length} of {matches.length} albums. Search for another.
            </p>
          ) : null}
        </>
      )}

      <div className="upload-step__actions">
        <button
          type="button"
          className="button button--primary"
          disabled={selectedId === ''}
          onClick={onNext}
        >
          Next
        </button>
      </div>
    </section>
  );
}
