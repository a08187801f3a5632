// The reset screens' checks come before any request, in their order; the
// code screen's resend works at once and then cools down.
import { act, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { renderScreens } from './auth-test-kit';
import { ForgotPasswordPage } from './ForgotPasswordPage';
import { ResetCodePage } from './ResetCodePage';
import { ResetPasswordPage } from './ResetPasswordPage';

const api = vi.hoisted(() => ({
  auth: { forgotPassword: vi.fn(), resetPassword: vi.fn() },
}));

vi.mock('../../core', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core')>()),
  getServiceApi: () => api,
}));

function renderAt(path: string) {
  return renderScreens(path, {
    '/forgot-password': <ForgotPasswordPage />,
    '/reset-code': <ResetCodePage />,
    '/reset-password': <ResetPasswordPage />,
  });
}

beforeEach(() => {
  api.auth.forgotPassword.mockReset();
  api.auth.resetPassword.mockReset();
});

async function typeCode(user: ReturnType<typeof userEvent.setup>, digits: string) {
  await user.click(screen.getByRole('textbox', { name: 'Reset code, digit 1' }));
  await user.keyboard(digits);
}

describe('asking for a reset code', () => {
  it.each([
    ['', 'Enter your email address.'],
    ['not-an-email', 'Enter a valid email address'],
  ])('refuses %j with %j and sends nothing', async (typed, text) => {
    const user = userEvent.setup();
    renderAt('/forgot-password');
    if (typed !== '') await user.type(screen.getByLabelText('Email address'), typed);
    await user.click(screen.getByRole('button', { name: 'Send code' }));
    expect(screen.getByRole('alert')).toHaveTextContent(text);
    expect(api.auth.forgotPassword).not.toHaveBeenCalled();
  });

  it('asks for an address and goes on to the code screen', async () => {
    api.auth.forgotPassword.mockResolvedValue({ sent: true });
    const user = userEvent.setup();
    renderAt('/forgot-password');
    await user.type(screen.getByLabelText('Email address'), ' ada@example.com ');
    await user.click(screen.getByRole('button', { name: 'Send code' }));
    // On the code screen, for the trimmed address.
    expect(await screen.findByText('ada@example.com', { selector: 'strong' })).toBeInTheDocument();
    expect(api.auth.forgotPassword).toHaveBeenCalledWith({
      email: 'ada@example.com',
      kind: 'otp',
      turnstileToken: '',
    });
  });
});

describe('reset by code', () => {
  it('checks the code first, then the password pair, and sends nothing until both pass', async () => {
    const user = userEvent.setup();
    renderAt('/reset-code?email=ada%40example.com');
    expect(screen.getByText('ada@example.com', { selector: 'strong' })).toBeInTheDocument();
    await typeCode(user, '12345');
    await user.type(screen.getByLabelText('New password'), 'short');
    await user.click(screen.getByRole('button', { name: 'Update password' }));
    expect(screen.getByRole('alert')).toHaveTextContent('Enter the 6-digit code we sent you.');
    expect(screen.queryByText('Password must be at least 8 characters')).toBeNull();

    await user.click(screen.getByRole('textbox', { name: 'Reset code, digit 6' }));
    await user.keyboard('6');
    await user.type(screen.getByLabelText('Confirm password'), 'other');
    expect(screen.getByText('Passwords do not match.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Update password' }));
    expect(screen.getByText('Password must be at least 8 characters')).toBeInTheDocument();
    // The refusal takes the live line's place: the mismatch is said once.
    expect(screen.getAllByText(/^Passwords do not match\.?$/)).toHaveLength(1);
    expect(screen.getByText('Passwords do not match')).toBeInTheDocument();
    expect(api.auth.resetPassword).not.toHaveBeenCalled();
    await user.type(screen.getByLabelText('Confirm password'), 'x');
    expect(screen.getByText('Passwords do not match.')).toBeInTheDocument();
    expect(screen.queryByText('Passwords do not match')).toBeNull();
  });

  it('empties a refused code and goes to the done screen on success', async () => {
    api.auth.resetPassword
      .mockRejectedValueOnce(new Error('That code is not right.'))
      .mockResolvedValueOnce({ reset: true });
    const user = userEvent.setup();
    renderAt('/reset-code?email=ada%40example.com');
    await typeCode(user, '123456');
    await user.type(screen.getByLabelText('New password'), 'Sunset-2024');
    await user.type(screen.getByLabelText('Confirm password'), 'Sunset-2024');
    expect(screen.getByText('Passwords match')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Update password' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('That code is not right.');
    expect(screen.getByRole('textbox', { name: 'Reset code, digit 1' })).toHaveValue('');

    await typeCode(user, '654321');
    await user.click(screen.getByRole('button', { name: 'Update password' }));
    expect(await screen.findByTestId('landed')).toHaveTextContent('/reset-done');
    expect(api.auth.resetPassword).toHaveBeenLastCalledWith({
      email: 'ada@example.com',
      otp: '654321',
      newPassword: 'Sunset-2024',
      turnstileToken: '',
    });
  });

  it('resends at once on arrival, then counts down 45 seconds', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      api.auth.forgotPassword.mockResolvedValue({ sent: true });
      const user = userEvent.setup({ advanceTimers: (ms) => vi.advanceTimersByTime(ms) });
      renderAt('/reset-code?email=ada%40example.com');
      await user.click(screen.getByRole('button', { name: 'Resend code' }));
      expect(await screen.findByRole('button', { name: 'Resend code (00:45)' })).toBeDisabled();
      expect(api.auth.forgotPassword).toHaveBeenCalledWith({
        email: 'ada@example.com',
        kind: 'otp',
        turnstileToken: '',
      });
      act(() => {
        vi.advanceTimersByTime(1000);
      });
      expect(screen.getByRole('button', { name: 'Resend code (00:44)' })).toBeDisabled();
      act(() => {
        vi.advanceTimersByTime(44_000);
      });
      expect(screen.getByRole('button', { name: 'Resend code' })).toBeEnabled();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('reset by link', () => {
  it('refuses at once without a token, with the form disabled', () => {
    renderAt('/reset-password');
    expect(screen.getByRole('alert')).toHaveTextContent('This reset link is invalid or expired.');
    expect(screen.getByLabelText('New password')).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Update password' })).toBeDisabled();
  });

  it('checks length and match before sending the token', async () => {
    api.auth.resetPassword.mockResolvedValue({ reset: true });
    const user = userEvent.setup();
    renderAt('/reset-password?token=abc');
    await user.type(screen.getByLabelText('New password'), 'seven77');
    await user.click(screen.getByRole('button', { name: 'Update password' }));
    expect(screen.getByRole('alert')).toHaveTextContent('Password must be at least 8 characters.');
    await user.type(screen.getByLabelText('New password'), '7');
    await user.click(screen.getByRole('button', { name: 'Update password' }));
    expect(screen.getByRole('alert')).toHaveTextContent('Passwords do not match.');
    expect(screen.getAllByText(/^Passwords do not match\.?$/)).toHaveLength(1);
    await user.type(screen.getByLabelText('Confirm password'), 'seven777');
    await user.click(screen.getByRole('button', { name: 'Update password' }));
    expect(
      await screen.findByText('Password reset successful. Redirecting you to sign in…'),
    ).toBeInTheDocument();
    expect(api.auth.resetPassword).toHaveBeenCalledWith({
      token: 'abc',
      newPassword: 'seven777',
      turnstileToken: '',
    });
  });
});
