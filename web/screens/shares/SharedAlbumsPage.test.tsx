// The shared albums screen against a fake service facade.
import { screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { refusal, renderRoute } from '../events/events-test-kit';
import { SharedAlbumsPage } from './SharedAlbumsPage';
import type { SharedEntry } from './use-shared-with-me';

const fake = vi.hoisted(() => ({ api: {} }));
vi.mock('../../core', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core')>()),
  getServiceApi: () => fake.api,
}));

function entry(id: string, extra: Partial<SharedEntry> = {}): SharedEntry {
  return {
    id,
    type: 'album',
    name: `Album ${id}`,
    sharedBy: 'u_123',
    sharedByName: 'Grace Hopper',
    sharedAt: '2031-03-04T12:00:00Z',
    scope: 'full',
    pinRequired: false,
    role: 'viewer',
    ...extra,
  };
}

function serve(answer: () => Promise<unknown>) {
  const sharing = { sharedWithMe: vi.fn(answer) };
  fake.api = { sharing };
  return sharing;
}

function open() {
  return renderRoute('/photos/shared', '/photos/shared', <SharedAlbumsPage />);
}

describe('the shared albums screen', () => {
  it('lists album entries with sharer, date and badges', async () => {
    const sharing = serve(() =>
      Promise.resolve([
        entry('a', { scope: 'face_only', pinRequired: true, role: 'editor' }),
        entry('b', { sharedByName: null, sharedBy: 'Ada' }),
        { ...entry('f'), type: 'folder' },
      ]),
    );
    open();
    const row = await screen.findByRole('link', { name: /Album a/ });
    expect(row).toHaveAttribute('href', '/photos/albums/a');
    const date = new Date('2031-03-04T12:00:00Z').toLocaleDateString(undefined, {
      month: 'short',
      day: 'numeric',
      year: 'numeric',
    });
    expect(row).toHaveTextContent(`Shared by Grace Hopper · ${date}`);
    expect(within(row).getByTitle('Content scope')).toHaveTextContent('Photos of you');
    expect(within(row).getByTitle('PIN protected')).toHaveTextContent('PIN');
    expect(within(row).getByText('Editor')).toBeInTheDocument();
    const plain = screen.getByRole('link', { name: /Album b/ });
    expect(plain).toHaveTextContent('Shared by Ada');
    expect(within(plain).queryByTitle('Content scope')).not.toBeInTheDocument();
    expect(screen.queryByText('Album f')).not.toBeInTheDocument();
    expect(sharing.sharedWithMe).toHaveBeenCalledWith({ type: 'album', sort: 'sharedAt:desc' });
  });

  it.each([
    [
      'only other kinds',
      [{ ...entry('f'), type: 'folder' }],
      'No albums have been shared with you',
    ],
    ['a refusal', refusal(500, 'INTERNAL_ERROR', 'Database away'), 'Database away'],
    ['a failure without text', new Error(''), 'Failed to load shared albums'],
  ])('shows %s as "%s"', async (_, answer, text) => {
    serve(() => (answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer)));
    open();
    expect(await screen.findByText(text)).toBeInTheDocument();
  });

  it('goes to /login when the session is refused', async () => {
    serve(() => Promise.reject(refusal(401, 'UNAUTHORIZED')));
    const router = open();
    await waitFor(() => {
      expect(router.state.location.pathname).toBe('/login');
    });
  });
});
