// The "New album" dialog on its own: what it sends, its busy and failure
// states, and that every opening starts empty.
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core';
import { CreateAlbumDialog } from './CreateAlbumDialog';

const fake = vi.hoisted(() => ({ create: vi.fn() }));
vi.mock('../../core/api/get-service-api', () => ({
  getServiceApi: () => ({ albums: { create: fake.create } }),
}));

beforeEach(() => {
  fake.create.mockReset();
});

function open(props: Partial<Parameters<typeof CreateAlbumDialog>[0]> = {}) {
  const onClose = vi.fn();
  const onCreated = vi.fn();
  const view = render(
    <CreateAlbumDialog isOpen onClose={onClose} onCreated={onCreated} {...props} />,
  );
  return { onClose, onCreated, view };
}

describe('New album dialog', () => {
  it('sends the trimmed name, leaves out an empty description, and reports the album', async () => {
    fake.create.mockResolvedValue({ id: 'a1', name: 'Trip', photoCount: 0 });
    const { onClose, onCreated } = open();
    const createButton = screen.getByRole('button', { name: 'Create' });
    expect(createButton).toBeDisabled();
    await userEvent.type(screen.getByLabelText('Album name'), '   ');
    expect(createButton).toBeDisabled();
    await userEvent.type(screen.getByLabelText('Album name'), 'Trip  ');
    await userEvent.type(screen.getByLabelText('Description (optional)'), '   ');
    await userEvent.click(screen.getByRole('tab', { name: 'Private' }));
    await userEvent.click(createButton);
    expect(fake.create).toHaveBeenCalledWith({ name: 'Trip', visibility: 'private' });
    expect(onCreated).toHaveBeenCalledWith({ id: 'a1', name: 'Trip', photoCount: 0 });
    expect(onClose).toHaveBeenCalled();
  });

  it('cuts the name at 120 characters, counting an emoji as one', async () => {
    open();
    const field = screen.getByLabelText('Album name');
    await userEvent.click(field);
    await userEvent.paste('📷'.repeat(130));
    expect(Array.from((field as HTMLInputElement).value)).toHaveLength(120);
  });

  it('stays open while creating and shows the failure inside', async () => {
    let fail: (e: unknown) => void = () => undefined;
    fake.create.mockReturnValue(
      new Promise((_, reject) => {
        fail = reject;
      }),
    );
    const { onClose, onCreated } = open();
    await userEvent.type(screen.getByLabelText('Album name'), 'X');
    await userEvent.type(screen.getByLabelText('Description (optional)'), ' about ');
    await userEvent.click(screen.getByRole('button', { name: 'Create' }));
    expect(fake.create).toHaveBeenCalledWith({
      name: 'X',
      description: 'about',
      visibility: 'public',
    });
    expect(screen.getByRole('button', { name: 'Creating…' })).toBeDisabled();
    await userEvent.keyboard('{Escape}');
    expect(screen.getByRole('button', { name: 'Cancel' })).toBeDisabled();
    expect(onClose).not.toHaveBeenCalled();
    fail(new ApiError(400, { code: 'VALIDATION_ERROR', message: 'Name taken', traceId: '' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Name taken');
    expect(onCreated).not.toHaveBeenCalled();
    await userEvent.keyboard('{Escape}');
    expect(onClose).toHaveBeenCalled();
  });

  it('falls back to its own text and starts empty when reopened', async () => {
    fake.create.mockRejectedValue({});
    const { view, onClose, onCreated } = open();
    await userEvent.type(screen.getByLabelText('Album name'), 'Y');
    await userEvent.click(screen.getByRole('button', { name: 'Create' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Could not create the album.');
    view.rerender(<CreateAlbumDialog isOpen={false} onClose={onClose} onCreated={onCreated} />);
    view.rerender(<CreateAlbumDialog isOpen onClose={onClose} onCreated={onCreated} />);
    expect(screen.getByLabelText('Album name')).toHaveValue('');
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
