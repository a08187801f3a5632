// The security screen's checks and flows against a fake service facade:
// changing or setting a password, the reset link, and deleting the account.
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, showToast } from '../../core';
import { SecurityPage } from './SecurityPage';
import { checkDeleteAccount, deleteAccountBody } from './delete-account-checks';
import { checkPasswordChange } from './password-change-checks';
import { renderAt } from './settings-test-kit';

const fake = vi.hoisted(() => ({ api: {} }));
// At its own module, so the core's hooks (the profile, sign-out) reach the fake too.
vi.mock('../../core/api/get-service-api', () => ({
  getServiceApi: () => fake.api,
  installApiFactory: () => undefined,
}));
vi.mock('../../core', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core')>()),
  showToast: vi.fn(),
}));

function serve(hasPassword: boolean | undefined, phone: Record<string, unknown> = {}) {
  const auth = {
    profile: vi.fn(() =>
      hasPassword === undefined
        ? Promise.reject(new Error('offline'))
        : Promise.resolve({
            name: 'Ann',
            email: 'ann@example.com',
            hasPassword,
            phone: null,
            phoneVerified: false,
            ...phone,
          }),
    ),
    changePassword: vi.fn(() => Promise.resolve({ changed: true })),
    forgotPassword: vi.fn(() => Promise.resolve({ sent: true })),
    deleteAccount: vi.fn(() => Promise.resolve({ deleted: true })),
    logout: vi.fn(() => Promise.resolve({ loggedOut: true })),
  };
  fake.api = { auth };
  return auth;
}

beforeEach(() => {
  vi.mocked(showToast).mockClear();
});

describe('password change checks, in order', () => {
  const ok = {
    hasPassword: true,
    currentPassword: 'old-secret',
    newPassword: 'new-secret',
    confirmPassword: 'new-secret',
  };
  it.each([
    [{}, null],
    [
      { newPassword: 'short', confirmPassword: 'other' },
      'New password must be at least 8 characters.',
    ],
    [{ confirmPassword: 'new-secreT', currentPassword: '' }, 'New passwords do not match.'],
    [{ currentPassword: '' }, 'Enter your current password, or use a code instead.'],
    [{ currentPassword: '', hasPassword: false }, null],
  ])('%o → %s', (change, message) => {
    expect(checkPasswordChange({ ...ok, ...change })).toBe(message);
  });
});

describe('account deletion checks', () => {
  it.each([
    [
      { understood: false, hasPassword: true, password: 'x' },
      'Confirm that you understand this is permanent.',
    ],
    [
      { understood: false, hasPassword: false, password: '' },
      'Confirm that you understand this is permanent.',
    ],
    [{ understood: true, hasPassword: true, password: '' }, 'Enter your password to confirm.'],
    [{ understood: true, hasPassword: true, password: 'x' }, null],
    [{ understood: true, hasPassword: false, password: '' }, null],
  ])('%o → %s', (input, message) => {
    expect(checkDeleteAccount(input)).toBe(message);
  });

  it('sends an empty password for an account without one', () => {
    expect(deleteAccountBody({ understood: true, hasPassword: false, password: 'typed' })).toEqual({
      currentPassword: '',
    });
  });
});

describe('the password card', () => {
  it('lets a code-only account set a password, then treats it as having one', async () => {
    const auth = serve(false);
    renderAt('/settings/security', <SecurityPage />);
    await screen.findByRole('heading', { name: 'Set a password' });
    expect(
      screen.queryByRole('tablist', { name: 'How to verify it is you' }),
    ).not.toBeInTheDocument();
    expect(screen.queryByLabelText('Current password')).not.toBeInTheDocument();
    expect(
      screen.getByText('This account has no password, so confirming is the only step available.'),
    ).toBeInTheDocument();

    await userEvent.type(screen.getByLabelText('New password'), 'a long passphrase');
    await userEvent.type(screen.getByLabelText('Confirm new password'), 'a long passphrase');
    await userEvent.click(screen.getByRole('button', { name: 'Set password' }));

    expect(auth.changePassword).toHaveBeenCalledWith({ newPassword: 'a long passphrase' });
    expect(
      await screen.findByText('Password set. You can now sign in with it or with a one-time code.'),
    ).toBeInTheDocument();
    expect(showToast).toHaveBeenCalledWith('success', 'Password set');
    expect(screen.getByRole('heading', { name: 'Change password' })).toBeInTheDocument();
    expect(screen.getByLabelText('Current password')).toHaveValue('');
    expect(screen.getByLabelText('New password')).toHaveValue('');
  });

  it('changes a password with the current one, and shows a refusal', async () => {
    const auth = serve(true);
    auth.changePassword.mockRejectedValueOnce(
      new ApiError(400, {
        code: 'INVALID_CREDENTIALS',
        message: 'The current password is not right.',
        traceId: '',
      }),
    );
    renderAt('/settings/security', <SecurityPage />);
    await waitFor(() => {
      expect(auth.profile).toHaveBeenCalled();
    });
    await userEvent.type(screen.getByLabelText('New password'), 'new-secret');
    await userEvent.type(screen.getByLabelText('Confirm new password'), 'new-secret');
    await userEvent.click(screen.getByRole('button', { name: 'Change password' }));
    expect(screen.getByRole('alert')).toHaveTextContent(
      'Enter your current password, or use a code instead.',
    );
    expect(auth.changePassword).not.toHaveBeenCalled();

    await userEvent.type(screen.getByLabelText('Current password'), 'wrong');
    await userEvent.click(screen.getByRole('button', { name: 'Change password' }));
    expect(await screen.findByText('The current password is not right.')).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: 'Change password' }));
    expect(auth.changePassword).toHaveBeenLastCalledWith({
      currentPassword: 'wrong',
      newPassword: 'new-secret',
    });
    expect(
      await screen.findByText('Password changed. All other sessions have been signed out.'),
    ).toBeInTheDocument();
    expect(showToast).toHaveBeenCalledWith('success', 'Password changed');
  });

  it('asks for the current password when the profile cannot be read', async () => {
    const auth = serve(undefined);
    renderAt('/settings/security', <SecurityPage />);
    await waitFor(() => {
      expect(auth.profile).toHaveBeenCalled();
    });
    await expect(auth.profile.mock.results[0]?.value).rejects.toThrow('offline');
    expect(screen.getByRole('heading', { name: 'Change password' })).toBeInTheDocument();
    expect(screen.getByLabelText('Current password')).toBeInTheDocument();
  });

  it.each([
    [null],
    [new ApiError(400, { code: 'VALIDATION', message: 'Enter your email address.', traceId: '' })],
  ])('mails a reset link and says the same whatever the answer (%s)', async (failure) => {
    const auth = serve(true);
    if (failure !== null) auth.forgotPassword.mockRejectedValueOnce(failure);
    renderAt('/settings/security', <SecurityPage />);
    await userEvent.click(screen.getByRole('tab', { name: 'Email me a code' }));
    await userEvent.click(screen.getByRole('button', { name: 'Send the link' }));
    expect(auth.forgotPassword).toHaveBeenCalledWith({ email: '' });
    await waitFor(() => {
      expect(showToast).toHaveBeenCalledWith(
        'info',
        'If the address matches, a reset link has been sent.',
      );
    });
  });
});

describe('deleting the account', () => {
  it('needs the tick and the password, then signs out and leaves for /login', async () => {
    const auth = serve(true);
    auth.logout.mockRejectedValueOnce(
      new ApiError(401, { code: 'UNAUTHORIZED', message: 'gone', traceId: '' }),
    );
    const router = renderAt('/settings/security', <SecurityPage />);
    await waitFor(() => {
      expect(auth.profile).toHaveBeenCalled();
    });
    const card = screen.getByRole('heading', { name: 'Delete account' }).closest('section');
    if (card === null) throw new Error('no deletion card');
    const button = within(card).getByRole('button', { name: 'Delete my account forever' });
    expect(button).toBeDisabled();
    expect(within(card).queryByPlaceholderText('Current password')).not.toBeInTheDocument();

    await userEvent.click(within(card).getByRole('checkbox'));
    await userEvent.click(button);
    expect(within(card).getByRole('alert')).toHaveTextContent('Enter your password to confirm.');
    expect(auth.deleteAccount).not.toHaveBeenCalled();

    await userEvent.type(within(card).getByPlaceholderText('Current password'), 'my-secret');
    await userEvent.click(button);
    expect(auth.deleteAccount).toHaveBeenCalledWith({ currentPassword: 'my-secret' });
    await waitFor(() => {
      expect(router.state.location.pathname).toBe('/login');
    });
    expect(auth.logout).toHaveBeenCalled();
    expect(showToast).toHaveBeenCalledWith(
      'success',
      'Your account and all associated data have been deleted.',
    );
  });

  it('stays and shows why when the service refuses', async () => {
    const auth = serve(false);
    auth.deleteAccount.mockRejectedValueOnce(new Error(''));
    const router = renderAt('/settings/security', <SecurityPage />);
    await screen.findByRole('heading', { name: 'Set a password' });
    await userEvent.click(screen.getByRole('checkbox'));
    await userEvent.click(screen.getByRole('button', { name: 'Delete my account forever' }));
    expect(auth.deleteAccount).toHaveBeenCalledWith({ currentPassword: '' });
    expect(await screen.findByText('Account deletion failed')).toBeInTheDocument();
    expect(auth.logout).not.toHaveBeenCalled();
    expect(router.state.location.pathname).toBe('/settings/security');
  });
});

describe('the mobile number that can sign in', () => {
  it.each([
    [
      { phone: '+919123456789', phoneVerified: true },
      '+919123456789 can sign in to this account with a texted code. Not yours? Change it on the Profile page.',
    ],
    [
      { phone: '+919123456789', phoneVerified: false },
      '+919123456789 is on this account but not verified, so it cannot sign in. Not yours? Change it on the Profile page.',
    ],
    [{ phone: null }, 'No mobile number can sign in to this account.'],
  ])('%o', async (phone, text) => {
    serve(true, phone);
    renderAt('/settings/security', <SecurityPage />);
    const card = (await screen.findByRole('heading', { name: 'Mobile number' })).closest('section');
    if (card === null) throw new Error('no card');
    await waitFor(() => {
      expect(card.textContent).toBe(`Mobile number${text}`);
    });
  });
});
