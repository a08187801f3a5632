// The profile screen against a fake service facade: what a save sends and
// when it can, the number change by code, and signing out of this session.
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, showToast, type UserProfile } from '../../core';
import { ProfilePage } from './ProfilePage';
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

const ANN: UserProfile = {
  id: 'u1',
  name: 'Ann Lee',
  email: 'ann@example.com',
  emailVerified: true,
  role: 'user',
  createdAt: '2024-01-02T10:00:00Z',
  accountType: 'photographer',
  profession: null,
  phone: null,
  phoneVerified: false,
  phoneVerifiedChannel: null,
  hasPassword: true,
};

function serve(initial: UserProfile) {
  let saved = structuredClone(initial);
  const auth = {
    profile: vi.fn(() => Promise.resolve(structuredClone(saved))),
    updateProfile: vi.fn((body: Partial<UserProfile>) => {
      saved = { ...saved, ...body };
      return Promise.resolve(structuredClone(saved));
    }),
    requestPhoneChange: vi.fn(() => Promise.resolve({ channel: 'sms' })),
    verifyPhoneChange: vi.fn(() => {
      saved = {
        ...saved,
        phone: '+919123456789',
        phoneVerified: true,
        phoneVerifiedChannel: 'sms',
      };
      return Promise.resolve({ phone: '+919123456789' });
    }),
    logout: vi.fn(() => Promise.reject(new Error('offline'))),
  };
  fake.api = { auth };
  return auth;
}

const saveButton = () => screen.getByRole('button', { name: 'Save changes' });

beforeEach(() => {
  vi.mocked(showToast).mockClear();
});

describe('saving the profile', () => {
  it('is impossible until something changed, and sends the trimmed update', async () => {
    const auth = serve(ANN);
    renderAt('/settings/profile', <ProfilePage />);
    const name = await screen.findByLabelText('Name');
    expect(saveButton()).toBeDisabled();

    await userEvent.type(name, '  ');
    expect(saveButton()).toBeDisabled();
    await userEvent.clear(name);
    await userEvent.type(name, ' Ann Marie Lee ');
    await userEvent.click(screen.getByRole('button', { name: 'Wedding planner' }));
    await userEvent.type(screen.getByPlaceholderText('98765 43210'), '98765 43210');
    await userEvent.click(saveButton());

    expect(auth.updateProfile).toHaveBeenCalledWith({
      name: 'Ann Marie Lee',
      accountType: 'photographer',
      profession: 'wedding_planner',
      phone: '+919876543210',
    });
    expect(await screen.findByRole('status')).toHaveTextContent('Profile updated');
    expect(showToast).toHaveBeenCalledWith('success', 'Profile updated');
    expect(saveButton()).toBeDisabled();
  });

  it('sends no number once the account has one, and the default account type', async () => {
    const auth = serve({ ...ANN, accountType: null, phone: '+919876543210' });
    renderAt('/settings/profile', <ProfilePage />);
    await userEvent.type(await screen.findByLabelText('Name'), 'a');
    await userEvent.click(saveButton());
    expect(auth.updateProfile).toHaveBeenCalledWith({
      name: 'Ann Leea',
      accountType: 'individual',
      profession: null,
    });
  });

  it('leaves for /login, and back here after, when the session ended before saving', async () => {
    const auth = serve(ANN);
    auth.updateProfile.mockRejectedValueOnce(
      new ApiError(401, { code: 'UNAUTHORIZED', message: 'Your session has ended.', traceId: '' }),
    );
    const router = renderAt('/settings/profile', <ProfilePage />);
    await userEvent.type(await screen.findByLabelText('Name'), 'a');
    await userEvent.click(saveButton());
    await waitFor(() => {
      expect(router.state.location.pathname).toBe('/login');
    });
    expect(router.state.location.search).toBe('?next=%2Fsettings%2Fprofile');
    expect(showToast).not.toHaveBeenCalled();
  });

  it.each([
    ['', 'Name is required'],
    ['x'.repeat(121), 'Name is too long'],
  ])('refuses the name %j without sending', async (typed, message) => {
    const auth = serve(ANN);
    renderAt('/settings/profile', <ProfilePage />);
    const name = await screen.findByLabelText('Name');
    await userEvent.clear(name);
    if (typed !== '') {
      await userEvent.click(name);
      await userEvent.paste(typed);
    }
    await userEvent.click(saveButton());
    expect(screen.getByRole('alert')).toHaveTextContent(message);
    expect(auth.updateProfile).not.toHaveBeenCalled();
  });

  it('shows a refused save under the form and as a toast', async () => {
    const auth = serve(ANN);
    auth.updateProfile.mockRejectedValueOnce(
      new ApiError(409, {
        code: 'PHONE_TAKEN',
        message: 'This number is already verified on another account.',
        traceId: '',
      }),
    );
    renderAt('/settings/profile', <ProfilePage />);
    await userEvent.type(await screen.findByPlaceholderText('98765 43210'), '98765 43210');
    await userEvent.click(saveButton());
    const text = 'This number is already verified on another account.';
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(showToast).toHaveBeenCalledWith('error', text);
    expect(saveButton()).toBeEnabled();
  });
});

describe('changing the number by code', () => {
  it('asks for a code for the new number, and only its confirmation replaces the number', async () => {
    const auth = serve({
      ...ANN,
      phone: '+919876543210',
      phoneVerified: true,
      phoneVerifiedChannel: 'whatsapp',
    });
    auth.verifyPhoneChange.mockRejectedValueOnce(
      new ApiError(400, {
        code: 'CONTACT_OTP_INVALID',
        message: 'That code is not right.',
        traceId: '',
      }),
    );
    renderAt('/settings/profile', <ProfilePage />);
    expect(await screen.findByText('Verified via WhatsApp')).toBeInTheDocument();
    expect(
      screen.getByText('Changing this clears the confirmation until the new number is proven.'),
    ).toBeInTheDocument();

    const change = screen.getByRole('button', { name: 'Change number' });
    await userEvent.click(change);
    await userEvent.click(change);
    expect(screen.getByText('Enter the new number first.')).toBeInTheDocument();
    expect(auth.requestPhoneChange).not.toHaveBeenCalled();

    await userEvent.type(screen.getByPlaceholderText('98765 43210'), '91234 56789');
    await userEvent.click(change);
    expect(auth.requestPhoneChange).toHaveBeenCalledWith({ phone: '+919123456789' });
    expect(await screen.findByText('Enter the code sent to +919123456789')).toBeInTheDocument();
    expect(showToast).toHaveBeenCalledWith('info', 'Code sent via SMS');
    expect(screen.getByText('Sent via SMS.')).toBeInTheDocument();

    const code = screen.getByPlaceholderText('6-digit code');
    const confirm = screen.getByRole('button', { name: 'Confirm' });
    await userEvent.type(code, '12a345');
    expect(code).toHaveValue('12345');
    expect(confirm).toBeDisabled();
    await userEvent.type(code, '6');
    await userEvent.click(confirm);
    expect(auth.verifyPhoneChange).toHaveBeenCalledWith({ otp: '123456' });
    expect(await screen.findByText('That code is not right.')).toBeInTheDocument();
    expect(screen.getByText('Enter the code sent to +919123456789')).toBeInTheDocument();

    await userEvent.click(confirm);
    await waitFor(() => {
      expect(showToast).toHaveBeenCalledWith('success', 'Mobile number verified');
    });
    await waitFor(() => {
      expect(auth.profile).toHaveBeenCalledTimes(2);
    });
    expect(await screen.findByText('Verified via SMS')).toBeInTheDocument();
    expect(screen.getByText('+919123456789')).toBeInTheDocument();
    expect(screen.queryByPlaceholderText('6-digit code')).not.toBeInTheDocument();
    expect(saveButton()).toBeDisabled();
    expect(auth.updateProfile).not.toHaveBeenCalled();
  });

  it('keeps Enter in the number box from saving the profile', async () => {
    const auth = serve({ ...ANN, phone: '+919876543210' });
    renderAt('/settings/profile', <ProfilePage />);
    await userEvent.type(await screen.findByLabelText('Name'), 'a');
    await userEvent.click(screen.getByRole('button', { name: 'Change number' }));
    await userEvent.type(screen.getByPlaceholderText('98765 43210'), '9123456789{Enter}');
    expect(auth.updateProfile).not.toHaveBeenCalled();
    expect(saveButton()).toBeEnabled();
  });

  it('shows a refused request and stays idle', async () => {
    const auth = serve({ ...ANN, phone: '+919876543210' });
    auth.requestPhoneChange.mockRejectedValueOnce(new Error(''));
    renderAt('/settings/profile', <ProfilePage />);
    expect(await screen.findByText('Not verified')).toBeInTheDocument();
    const change = screen.getByRole('button', { name: 'Change number' });
    await userEvent.click(change);
    await userEvent.type(screen.getByPlaceholderText('98765 43210'), '9123456789');
    await userEvent.click(change);
    expect(await screen.findByText('Could not send the code')).toBeInTheDocument();
    expect(screen.queryByPlaceholderText('6-digit code')).not.toBeInTheDocument();
    expect(change).toBeEnabled();
  });
});

describe('the profile screen', () => {
  it('signs out of this session after asking, even when the service fails', async () => {
    const auth = serve(ANN);
    const router = renderAt('/settings/profile', <ProfilePage />);
    await userEvent.click(await screen.findByRole('button', { name: 'Sign out of this session' }));
    const dialog = screen.getByRole('dialog', { name: 'Sign out of this session?' });
    await userEvent.click(within(dialog).getByRole('button', { name: 'Sign out' }));
    await waitFor(() => {
      expect(router.state.location.pathname).toBe('/login');
    });
    expect(auth.logout).toHaveBeenCalledTimes(1);
  });

  it.each([
    [new ApiError(401, { code: 'UNAUTHORIZED', message: 'no', traceId: '' }), '/login'],
    [
      new ApiError(500, { code: 'INTERNAL_ERROR', message: 'Database away', traceId: '' }),
      '/settings/profile',
    ],
  ])('handles a failed load (%s)', async (failure, path) => {
    const auth = serve(ANN);
    auth.profile.mockRejectedValueOnce(failure);
    const router = renderAt('/settings/profile', <ProfilePage />);
    if (path === '/login') {
      await waitFor(() => {
        expect(router.state.location.pathname).toBe('/login');
      });
    } else {
      expect(await screen.findByRole('alert')).toHaveTextContent('Unable to load profile.');
    }
  });
});
