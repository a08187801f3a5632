import { screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderAt } from '../screens/settings/settings-test-kit';
import { uploadQueue } from './upload-queue';
import { UploadSettingsPage } from './UploadSettingsPage';

// The folders list has tests of its own and needs the service.
vi.mock('./WatchedFolders', () => ({ WatchedFolders: () => null }));

afterEach(() => {
  vi.restoreAllMocks();
});

describe('UploadSettingsPage', () => {
  it('leads back to the upload in progress, and says nothing of one when none runs', () => {
    const idle = uploadQueue.getSnapshot();
    const running = { ...idle, running: true };
    const snapshot = vi.spyOn(uploadQueue, 'getSnapshot').mockReturnValue(running);
    renderAt('/settings/upload', <UploadSettingsPage />);
    expect(screen.getByText('An upload is in progress.')).toBeTruthy();
    expect(screen.getByRole('link', { name: 'Back to the upload' }).getAttribute('href')).toBe(
      '/photos/upload',
    );

    snapshot.mockReturnValue(idle);
    renderAt('/settings/upload', <UploadSettingsPage />);
    expect(screen.getAllByText('An upload is in progress.')).toHaveLength(1);
  });
});
