// A guest's opened album with the photo viewer over it: the large preview
// from the link's own address, next and previous by button, key and swipe,
// "Download" only where the file allows it, none of the owner's actions, and
// the focus brought to an album opened among cards.
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import type { PublicFile } from './public-record';
import { PublicAlbumView } from './PublicAlbumView';

function file(id: string, extra: Partial<PublicFile> = {}): PublicFile {
  return {
    id,
    name: `${id}.jpg`,
    hiddenName: false,
    sizeBytes: 10,
    canDownload: false,
    thumbnailUrl: `https://cdn.example/${id}-thumb.jpg`,
    ...extra,
  };
}

function open(files: PublicFile[], takesFocus = false) {
  const preview = vi.fn((f: PublicFile) =>
    Promise.resolve(`https://cdn.example/${f.id}-large.jpg`),
  );
  const download = vi.fn(() => Promise.resolve('https://storage.example/bytes'));
  // Guest pages are routes of the app, whose views may send a signed-out visitor on.
  render(
    <MemoryRouter>
      <PublicAlbumView
        name="Garden"
        loadPage={() => Promise.resolve({ files, nextCursor: null, restricted: false })}
        download={download}
        preview={preview}
        thumbnailRequest={null}
        takesFocus={takesFocus}
        onClose={() => undefined}
      />
    </MemoryRouter>,
  );
  return { preview, download };
}

async function viewerImage(name: string) {
  const viewer = await screen.findByRole('dialog');
  return within(viewer).findByRole('img', { name });
}

/** The address the viewer shows; a photo with a hidden name has no accessible name to find. */
async function shownPreview() {
  await screen.findByRole('dialog');
  let src: string | null = null;
  await waitFor(() => {
    src = document.querySelector('.photo-viewer__image')?.getAttribute('src') ?? null;
    expect(src).not.toBeNull();
  });
  return src;
}

describe('the photo viewer on a guest page', () => {
  it('shows the large preview and moves by button, key and swipe', async () => {
    const { preview } = open([file('a'), file('b', { hiddenName: true, name: '' })]);
    await userEvent.click(await screen.findByRole('button', { name: 'View a.jpg' }));
    expect(await viewerImage('a.jpg')).toHaveAttribute('src', 'https://cdn.example/a-large.jpg');
    expect(preview).toHaveBeenCalledWith(expect.objectContaining({ id: 'a' }), null);

    await userEvent.click(screen.getByRole('button', { name: 'Next photo' }));
    // A hidden name stays hidden in the viewer too.
    await waitFor(async () => {
      expect(await shownPreview()).toBe('https://cdn.example/b-large.jpg');
    });
    expect(screen.queryByText('b.jpg')).not.toBeInTheDocument();
    await userEvent.keyboard('{ArrowLeft}');
    expect(await viewerImage('a.jpg')).toBeInTheDocument();

    const stage = document.querySelector('.photo-viewer__stage');
    if (stage === null) throw new Error('no stage');
    // Leftward by a finger: the next photo; a mouse drag and a short move do nothing.
    fireEvent.pointerDown(stage, { pointerType: 'mouse', clientX: 300, clientY: 100 });
    fireEvent.pointerUp(stage, { pointerType: 'mouse', clientX: 100, clientY: 100 });
    fireEvent.pointerDown(stage, { pointerType: 'touch', clientX: 300, clientY: 100 });
    fireEvent.pointerUp(stage, { pointerType: 'touch', clientX: 280, clientY: 100 });
    expect(await shownPreview()).toBe('https://cdn.example/a-large.jpg');
    fireEvent.pointerDown(stage, { pointerType: 'touch', clientX: 300, clientY: 100 });
    fireEvent.pointerUp(stage, { pointerType: 'touch', clientX: 100, clientY: 110 });
    await waitFor(async () => {
      expect(await shownPreview()).toBe('https://cdn.example/b-large.jpg');
    });
  });

  it('offers "Download" only where the file allows it, and none of the owner\'s actions', async () => {
    const { download } = open([file('a'), file('b', { canDownload: true })]);
    await userEvent.click(await screen.findByRole('button', { name: 'View a.jpg' }));
    const viewer = await screen.findByRole('dialog');
    await viewerImage('a.jpg');
    expect(within(viewer).queryByRole('button', { name: 'Download' })).not.toBeInTheDocument();
    for (const action of ['Add to favorites', 'Delete'])
      expect(within(viewer).queryByRole('button', { name: action })).not.toBeInTheDocument();

    await userEvent.click(within(viewer).getByRole('button', { name: 'Next photo' }));
    await viewerImage('b.jpg');
    const click = vi
      .spyOn(HTMLAnchorElement.prototype, 'click')
      .mockImplementation(() => undefined);
    await userEvent.click(within(viewer).getByRole('button', { name: 'Download' }));
    await waitFor(() => {
      expect(download).toHaveBeenCalledWith(expect.objectContaining({ id: 'b' }), null);
    });
    expect(click).toHaveBeenCalled();
    click.mockRestore();
  });

  it('takes the focus when opened among cards', async () => {
    open([file('a')], true);
    await waitFor(() => {
      expect(screen.getByRole('heading', { name: 'Garden' })).toHaveFocus();
    });
  });
});
