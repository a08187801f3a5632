// The photos step says what this build takes: RAW and TIFF as JPEG copies when
// the program converts them.
import { render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { expect, it, vi } from 'vitest';
import { PhotosStep } from './PhotosStep';

it('tells a RAW build apart by asking the program once', async () => {
  const ipc = {
    invoke: vi.fn<LumenoIpc['invoke']>((command) =>
      command === 'upload_formats'
        ? Promise.resolve({ rawConversion: true })
        : // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the shell fails with strings
          Promise.reject(`Command ${command} not found`),
    ),
    listen: vi.fn<LumenoIpc['listen']>(() => Promise.resolve(() => undefined)),
  } satisfies LumenoIpc;
  vi.stubGlobal('__LUMENO_IPC__', ipc);
  const step = (
    <PhotosStep
      albumName="Trip"
      reading={false}
      running={false}
      tier="original"
      onPick={vi.fn()}
      onBack={vi.fn()}
    />
  );
  render(<RouterProvider router={createMemoryRouter([{ path: '/', element: step }])} />);
  expect(
    await screen.findByText(
      'JPEG, PNG, GIF, WebP and HEIC go up as they are; RAW and TIFF go up as JPEG copies.',
    ),
  ).toBeTruthy();
  expect(screen.queryByText(/listed as skipped/)).toBeNull();
  expect(ipc.invoke.mock.calls.map(([command]) => command)).toContain('upload_formats');
});
