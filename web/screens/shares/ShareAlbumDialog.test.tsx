// The "Share album" dialog against a fake service facade: the current share
// and its scope, new shares per scope with the old link revoked or kept, the
// live links and their revocation, copying, and the album code countdown.
import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nth } from '../events/events-test-kit';
import { ShareAlbumDialog } from './ShareAlbumDialog';
import { secondsLeft, type ShareRecord } from './share-record';

const fake = vi.hoisted(() => ({ api: {} }));
vi.mock('../../core', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core')>()),
  getServiceApi: () => fake.api,
}));

function record(id: string, extra: Partial<ShareRecord> = {}): ShareRecord {
  return {
    id,
    albumId: 'al1',
    scope: 'full',
    shareUrl: `https://photos.example/shared/${id}`,
    codeExpiresAt: null,
    revokedAt: null,
    ...extra,
  };
}

function serve(list: () => Promise<ShareRecord[]>) {
  const sharing = {
    albumShares: vi.fn(list),
    revoke: vi.fn((id: string) =>
      Promise.resolve(record(id, { revokedAt: '2031-01-01T00:00:00Z' })),
    ),
    create: vi.fn((body: { scope: ShareRecord['scope'] }) =>
      Promise.resolve(record('new', { scope: body.scope })),
    ),
    regenerateCode: vi.fn(() =>
      Promise.resolve({
        code: 'K7QXM2PA',
        codeExpiresAt: new Date(Date.now() + 3_600_000).toISOString(),
      }),
    ),
  };
  fake.api = { sharing };
  return sharing;
}

const writeText = vi.fn<(text: string) => Promise<void>>(() => Promise.resolve());

beforeEach(() => {
  writeText.mockClear();
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
});
afterEach(() => {
  vi.useRealTimers();
});

function open() {
  const onClose = vi.fn();
  render(
    <MemoryRouter>
      <ShareAlbumDialog isOpen albumId="al1" albumName="Beach day" onClose={onClose} />
    </MemoryRouter>,
  );
  return { dialog: screen.getByRole('dialog', { name: 'Share album' }), onClose };
}

describe('secondsLeft', () => {
  it('rounds to whole seconds and never goes below zero', () => {
    const now = Date.parse('2031-01-01T00:00:00.000Z');
    expect(secondsLeft('2031-01-01T01:00:00.000Z', now)).toBe(3600);
    expect(secondsLeft('2031-01-01T00:00:01.600Z', now)).toBe(2);
    expect(secondsLeft('2030-12-31T23:00:00.000Z', now)).toBe(0);
    expect(secondsLeft(null, now)).toBeNull();
  });
});

describe('the dialog', () => {
  it("preselects the scope of the album's live share and copies its link without a request", async () => {
    const sharing = serve(() =>
      Promise.resolve([
        record('gone', { scope: 'selected', revokedAt: '2031-01-01T00:00:00Z' }),
        record('mine', { scope: 'face_only' }),
      ]),
    );
    const { dialog } = open();
    expect(
      within(dialog).getByText('Share “Beach day” with a link. You choose what guests can see.'),
    ).toBeInTheDocument();
    expect(await within(dialog).findByText('Link (Photos of you)')).toBeInTheDocument();
    expect(within(dialog).getByRole('radio', { name: /Photos of you/ })).toBeChecked();
    expect(sharing.albumShares).toHaveBeenCalledWith('al1');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Copy link' }));
    expect(writeText).toHaveBeenCalledWith('https://photos.example/shared/mine');
    expect(within(dialog).getByRole('button', { name: 'Copied' })).toBeInTheDocument();
    expect(sharing.create).not.toHaveBeenCalled();
  });

  it.each([
    ['Revoke old link', ['new'], ['mine']],
    ['Keep both', ['new', 'mine'], []],
  ])(
    'asks about the old link when another scope gets a new one: %s',
    async (answer, listed, revoked) => {
      const sharing = serve(() => Promise.resolve([record('mine', { scope: 'face_only' })]));
      const { dialog } = open();
      await within(dialog).findByText('Link (Photos of you)');
      await userEvent.click(within(dialog).getByRole('radio', { name: /All photos/ }));
      await userEvent.click(within(dialog).getByRole('button', { name: 'Create share link' }));
      const ask = screen.getByRole('dialog', { name: 'Revoke the old link?' });
      expect(ask).toHaveTextContent('still shows Photos of you');
      expect(sharing.create).not.toHaveBeenCalled();
      await userEvent.click(within(ask).getByRole('button', { name: answer }));
      expect(sharing.create).toHaveBeenCalledWith({
        albumId: 'al1',
        permission: 'view',
        scope: 'full',
      });
      expect(await within(dialog).findByText('Link (All photos)')).toBeInTheDocument();
      const list = within(dialog).getByRole('list', { name: 'Live links' });
      await waitFor(() => {
        expect(
          within(list)
            .getAllByRole('listitem')
            .map((item) => item.querySelector('code')?.textContent),
        ).toEqual(listed.map((id) => `https://photos.example/shared/${id}`));
      });
      expect(sharing.revoke.mock.calls.map(([id]) => id)).toEqual(revoked);
    },
  );

  it('creates nothing when the question about the old link is cancelled', async () => {
    const sharing = serve(() => Promise.resolve([record('mine', { scope: 'face_only' })]));
    const { dialog } = open();
    await within(dialog).findByText('Link (Photos of you)');
    await userEvent.click(within(dialog).getByRole('radio', { name: /All photos/ }));
    await userEvent.click(within(dialog).getByRole('button', { name: 'Create share link' }));
    await userEvent.click(
      within(screen.getByRole('dialog', { name: 'Revoke the old link?' })).getByRole('button', {
        name: 'Cancel',
      }),
    );
    expect(sharing.create).not.toHaveBeenCalled();
    expect(screen.queryByRole('dialog', { name: 'Revoke the old link?' })).not.toBeInTheDocument();
  });

  it('revokes a live link after asking, and hands out the next one at its scope', async () => {
    const sharing = serve(() =>
      Promise.resolve([record('newest', { scope: 'selected' }), record('older')]),
    );
    const { dialog } = open();
    const list = await within(dialog).findByRole('list', { name: 'Live links' });
    expect(within(dialog).getByText('Link (Selected photos)')).toBeInTheDocument();
    await userEvent.click(nth(within(list).getAllByRole('button', { name: 'Revoke' }), 0));
    await userEvent.click(
      within(screen.getByRole('dialog', { name: 'Revoke this link?' })).getByRole('button', {
        name: 'Revoke link',
      }),
    );
    expect(sharing.revoke).toHaveBeenCalledWith('newest');
    expect(await within(dialog).findByText('Link (All photos)')).toBeInTheDocument();
    expect(within(dialog).getByRole('radio', { name: /All photos/ })).toBeChecked();
    expect(within(list).getAllByRole('listitem')).toHaveLength(1);

    sharing.revoke.mockRejectedValueOnce(new Error('Share not found.'));
    await userEvent.click(within(list).getByRole('button', { name: 'Revoke' }));
    await userEvent.click(
      within(screen.getByRole('dialog', { name: 'Revoke this link?' })).getByRole('button', {
        name: 'Revoke link',
      }),
    );
    expect(await within(dialog).findByRole('alert')).toHaveTextContent('Share not found.');
    expect(within(list).getAllByRole('listitem')).toHaveLength(1);
  });

  it('says when the links cannot be read, starts with no share, and shows a failed creation', async () => {
    const sharing = serve(() => Promise.reject(new Error('down')));
    const { dialog, onClose } = open();
    const main = await within(dialog).findByRole('button', { name: 'Create share link' });
    expect(within(dialog).getByRole('radio', { name: /All photos/ })).toBeChecked();
    expect(within(dialog).getByRole('alert')).toHaveTextContent("Could not read the album's links");
    expect(within(dialog).getByRole('button', { name: 'Try again' })).toBeInTheDocument();
    sharing.create.mockRejectedValueOnce(new Error(''));
    await userEvent.click(main);
    expect(await within(dialog).findByText('Could not create share link')).toBeInTheDocument();
    await userEvent.click(within(dialog).getByRole('button', { name: 'Done' }));
    expect(onClose).toHaveBeenCalled();
  });

  it('counts a new code down each second and drops it at zero', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const user = userEvent.setup({ advanceTimers: (ms) => vi.advanceTimersByTime(ms) });
    // The set-up puts a clipboard of its own in place; this test's goes over it.
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const sharing = serve(() => Promise.resolve([record('mine')]));
    const { dialog } = open();
    await user.click(await within(dialog).findByRole('button', { name: 'Get code' }));
    expect(await within(dialog).findByText('K7QXM2PA')).toBeInTheDocument();
    expect(sharing.regenerateCode).toHaveBeenCalledWith('mine');
    expect(within(dialog).getByText(/^Expires in 3600s$|^Expires in 3599s$/)).toBeInTheDocument();

    writeText.mockRejectedValueOnce(new Error('denied'));
    await user.click(nth(within(dialog).getAllByRole('button', { name: 'Copy' }), 1));
    expect(await within(dialog).findByRole('alert')).toHaveTextContent('Could not copy code');

    act(() => {
      vi.advanceTimersByTime(1_800_000);
    });
    expect(within(dialog).getByText(/^Expires in 1(799|80[01])s$/)).toBeInTheDocument();
    act(() => {
      vi.advanceTimersByTime(1_801_000);
    });
    expect(within(dialog).queryByText('K7QXM2PA')).not.toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Get code' })).toBeInTheDocument();
  });

  it('closes on the backdrop', async () => {
    serve(() => Promise.resolve([]));
    const { dialog, onClose } = open();
    await within(dialog).findByRole('button', { name: 'Create share link' });
    const backdrop = dialog.parentElement;
    if (backdrop === null) throw new Error('no backdrop');
    await userEvent.click(backdrop);
    await waitFor(() => {
      expect(onClose).toHaveBeenCalled();
    });
  });
});
