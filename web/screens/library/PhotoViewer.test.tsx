// The viewer on its own: previews and their stale answers, zoom and keys,
// the details panel, and download, favourite and delete with their toasts.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { MemoryRouter } from 'react-router';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { showToast } from '../../core';
import type { ViewerItem } from './file-record';
import { deferred, photos } from './library-test-kit';
import { PhotoViewer, type PhotoViewerProps } from './PhotoViewer';

const fake = vi.hoisted(() => ({ files: {} as Record<string, ReturnType<typeof vi.fn>> }));
vi.mock('../../core/api/get-service-api', () => ({ getServiceApi: () => ({ files: fake.files }) }));
vi.mock('../../core', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core')>()),
  showToast: vi.fn(),
}));

function serve() {
  fake.files = {
    previewUrl: vi.fn((id: string) => Promise.resolve({ url: `https://img.test/${id}` })),
    downloadUrl: vi.fn(() =>
      Promise.resolve({ downloadUrl: 'https://dl.test/x', name: 'orig.jpg' }),
    ),
    update: vi.fn(() => Promise.resolve({})),
    remove: vi.fn(() => Promise.resolve({})),
    permanentDelete: vi.fn(() => Promise.resolve({})),
  };
  return fake.files;
}

/** The viewer inside a caller that keeps the list and index, as the screens do. */
function Host({
  start = 0,
  initial,
  spy,
  ...props
}: Partial<PhotoViewerProps> & {
  start?: number;
  initial: ViewerItem[];
  spy: { closed: () => void; removed: (id: string) => void };
}) {
  const [items, setItems] = useState(initial);
  const [index, setIndex] = useState<number | null>(start);
  if (index === null) return <p>closed</p>;
  return (
    <PhotoViewer
      items={items}
      index={index}
      onIndexChange={setIndex}
      onClose={() => {
        spy.closed();
        setIndex(null);
      }}
      onFavoriteChange={(id, isFavorite) => {
        setItems((list) => list.map((i) => (i.id === id ? { ...i, isFavorite } : i)));
      }}
      onRemoved={(id) => {
        spy.removed(id);
        setItems((list) => list.filter((i) => i.id !== id));
      }}
      {...props}
    />
  );
}

function show(initial: ViewerItem[], props: Partial<Parameters<typeof Host>[0]> = {}) {
  const spy = { closed: vi.fn(), removed: vi.fn() };
  // In a router: a refusal for want of a session leaves for sign-in.
  render(
    <MemoryRouter>
      <Host initial={initial} spy={spy} {...props} />
    </MemoryRouter>,
  );
  return spy;
}

const viewer = () => screen.getByRole('dialog');
const press = (key: string) => {
  fireEvent.keyDown(document, { key });
};

beforeEach(() => {
  vi.mocked(showToast).mockClear();
});

describe('viewer', () => {
  it('says when a photo has no preview and still offers download and delete', async () => {
    const api = serve();
    api.previewUrl?.mockResolvedValue({ url: '' });
    show(photos(1));
    expect(await screen.findByText('This photo has no preview yet.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Download' })).toBeEnabled();
    expect(screen.getByRole('button', { name: 'Delete' })).toBeEnabled();
    expect(screen.queryByRole('button', { name: 'Next photo' })).toBeNull();
  });

  it('drops the preview answer of a photo no longer shown, and shows failures with "Try again"', async () => {
    const api = serve();
    const slow = deferred<{ url: string }>();
    api.previewUrl?.mockReturnValueOnce(slow.promise).mockRejectedValueOnce({});
    show(photos(2), { albumPin: '1234' });
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Next photo' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Failed to load the photo');
    await act(async () => {
      slow.resolve({ url: 'https://img.test/stale' });
      await slow.promise;
    });
    expect(screen.queryByRole('img')).toBeNull();
    expect(api.previewUrl).toHaveBeenLastCalledWith('p1', { headers: { 'x-album-pin': '1234' } });
    api.previewUrl?.mockResolvedValueOnce({ url: 'https://img.test/p1' });
    await userEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(await screen.findByRole('img')).toHaveAttribute('src', 'https://img.test/p1');
  });

  it('zooms with buttons and keys between 100% and 400%, and back to 100% on "0"', async () => {
    serve();
    show(photos(2));
    await screen.findByRole('img');
    expect(screen.getByRole('button', { name: 'Zoom out' })).toBeDisabled();
    press('+');
    press('=');
    expect(screen.getByText('200%')).toBeInTheDocument();
    press('0');
    expect(screen.getByText('100%')).toBeInTheDocument();
    for (let i = 0; i < 8; i += 1) press('+');
    expect(screen.getByText('400%')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Zoom in' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Zoom in' })).toHaveAttribute('title', 'Zoom in (+)');
    press('_');
    expect(screen.getByText('350%')).toBeInTheDocument();
    press('ArrowRight');
    expect(await screen.findByText('100%')).toBeInTheDocument();
  });

  it('wraps around with the arrow keys and closes on Escape', async () => {
    serve();
    const spy = show(photos(3));
    press('ArrowLeft');
    expect(await screen.findByRole('dialog', { name: 'p2.jpg' })).toBeInTheDocument();
    press('ArrowRight');
    expect(await screen.findByRole('dialog', { name: 'p0.jpg' })).toBeInTheDocument();
    press('Escape');
    expect(spy.closed).toHaveBeenCalledTimes(1);
  });

  it('lists the details of the photo', async () => {
    serve();
    show(photos(3), { start: 1 });
    await userEvent.click(screen.getByRole('button', { name: 'Info' }));
    const details = screen.getByRole('region', { name: 'Photo details' });
    expect(within(details).getByText('2.0 KB')).toBeInTheDocument();
    expect(within(details).getByText('image/jpeg')).toBeInTheDocument();
    expect(within(details).getByText('2 of 3')).toBeInTheDocument();
    expect(within(details).getByText('Added')).toBeInTheDocument();
    expect(within(details).queryByText('Taken')).toBeNull();
  });

  it("shows when the photo was taken by the camera's own clock, whatever its zone", async () => {
    serve();
    const cases = [
      ['2024-06-01T09:05:07.000+02:00', new Date(2024, 5, 1, 9, 5, 7).toLocaleString()],
      ['1965-07-04T18:30:15.900', new Date(1965, 6, 4, 18, 30, 15).toLocaleString()],
      ['2024-06-01T23:59:00.000Z', new Date(2024, 5, 1, 23, 59, 0).toLocaleString()],
      ['2023-02-30T10:00:00.000', null],
    ] as const;
    for (const [takenAt, shown] of cases) {
      cleanup();
      show(photos(1).map((p) => ({ ...p, takenAt })));
      await userEvent.click(screen.getByRole('button', { name: 'Info' }));
      const details = screen.getByRole('region', { name: 'Photo details' });
      if (shown === null) expect(within(details).queryByText('Taken')).toBeNull();
      else expect(within(details).getByText('Taken').nextSibling).toHaveTextContent(shown);
    }
  });

  it('flips the favourite and says so; a failure keeps the mark', async () => {
    const api = serve();
    show(photos(1));
    await userEvent.click(screen.getByRole('button', { name: 'Add to favorites' }));
    expect(api.update).toHaveBeenCalledWith('p0', { isFavorite: true }, undefined);
    expect(showToast).toHaveBeenCalledWith('success', 'Added to favorites');
    const button = screen.getByRole('button', { name: 'Remove from favorites' });
    expect(button).toHaveAttribute('aria-pressed', 'true');
    api.update?.mockRejectedValueOnce(new Error('Nope'));
    await userEvent.click(button);
    expect(showToast).toHaveBeenLastCalledWith('error', 'Could not update favorite', 'Nope');
    expect(screen.getByRole('button', { name: 'Remove from favorites' })).toBeInTheDocument();
  });

  it('starts a download of the signed URL under the returned name', async () => {
    const api = serve();
    const click = vi
      .spyOn(HTMLAnchorElement.prototype, 'click')
      .mockImplementation(() => undefined);
    show(photos(1), { albumPin: '9999' });
    await userEvent.click(screen.getByRole('button', { name: 'Download' }));
    expect(api.downloadUrl).toHaveBeenCalledWith('p0', { headers: { 'x-album-pin': '9999' } });
    const link = click.mock.contexts[0] as HTMLAnchorElement;
    expect(link.href).toBe('https://dl.test/x');
    expect(link.download).toBe('orig.jpg');
    api.downloadUrl?.mockRejectedValueOnce(new Error('Downloads are turned off for this album.'));
    await userEvent.click(screen.getByRole('button', { name: 'Download' }));
    expect(showToast).toHaveBeenLastCalledWith(
      'error',
      'Download failed',
      'Downloads are turned off for this album.',
    );
  });

  it('after deleting the last of three shows the one before it', async () => {
    const api = serve();
    const spy = show(photos(3), { start: 2 });
    await userEvent.click(screen.getByRole('button', { name: 'Delete' }));
    const confirm = screen.getByRole('dialog', { name: 'Delete this photo?' });
    expect(confirm).toHaveTextContent('It moves to Trash, where you can restore it later.');
    await userEvent.click(within(confirm).getByRole('button', { name: 'Delete' }));
    expect(api.remove).toHaveBeenCalledWith('p2');
    expect(spy.removed).toHaveBeenCalledWith('p2');
    expect(showToast).toHaveBeenCalledWith(
      'success',
      'Moved "p2.jpg" to Trash',
      'You can restore it from Trash for 30 days.',
    );
    expect(await screen.findByRole('dialog', { name: 'p1.jpg' })).toBeInTheDocument();
    expect(spy.closed).not.toHaveBeenCalled();
  });

  it('closes after permanently deleting the only photo', async () => {
    const api = serve();
    const spy = show(photos(1), { deleteMode: 'permanent' });
    await userEvent.click(screen.getByRole('button', { name: 'Delete permanently' }));
    const confirm = screen.getByRole('dialog', { name: 'Delete permanently?' });
    expect(confirm).toHaveTextContent(
      'This erases the photo and cannot be undone. It is not moved to Trash.',
    );
    await userEvent.click(within(confirm).getByRole('button', { name: 'Delete forever' }));
    expect(api.permanentDelete).toHaveBeenCalledWith('p0');
    expect(showToast).toHaveBeenCalledWith(
      'success',
      'Deleted "p0.jpg" permanently',
      'This photo is gone for good.',
    );
    expect(spy.closed).toHaveBeenCalled();
    expect(screen.getByText('closed')).toBeInTheDocument();
  });

  it('keeps the photo and toasts when the delete fails, and hides what is not offered', async () => {
    const api = serve();
    api.remove?.mockRejectedValue(new Error('Only the owner can delete this photo.'));
    show(photos(2));
    await userEvent.click(screen.getByRole('button', { name: 'Delete' }));
    await userEvent.click(
      within(screen.getByRole('dialog', { name: 'Delete this photo?' })).getByRole('button', {
        name: 'Delete',
      }),
    );
    expect(showToast).toHaveBeenCalledWith(
      'error',
      'Could not delete the photo',
      'Only the owner can delete this photo.',
    );
    expect(viewer()).toHaveAccessibleName('p0.jpg');
  });
});

describe('viewer without download and delete', () => {
  it('offers neither button', () => {
    serve();
    show(photos(1), { allowDownload: false, allowDelete: false });
    expect(screen.queryByRole('button', { name: 'Download' })).toBeNull();
    expect(screen.queryByRole('button', { name: /Delete/ })).toBeNull();
  });
});
