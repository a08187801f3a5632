// The sign-in steps against a fake service facade: the preflight picks the
// password or code step, failures stay on the step, success goes to `next`.
import { screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core';
import { clearAccessToken, setAccessToken } from '../../core/session/access-token';
import { renderScreens } from './auth-test-kit';
import { SignInPage } from './SignInPage';

const api = vi.hoisted(() => ({
  auth: {
    profile: vi.fn(),
    loginPreflight: vi.fn(),
    login: vi.fn(),
    requestLoginOtp: vi.fn(),
    verifyLoginOtp: vi.fn(),
  },
}));

vi.mock('../../core', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core')>()),
  getServiceApi: () => api,
}));

function renderAt(path: string) {
  return renderScreens(path, { '/login': <SignInPage /> });
}

function refused(status: number, code: string, message: string) {
  return new ApiError(status, { code, message, traceId: 't1' });
}

const codeBoxes = () => screen.getAllByRole('textbox', { name: /^Login code, digit/ });
const firstBox = () => screen.getByRole('textbox', { name: 'Login code, digit 1' });

beforeEach(() => {
  for (const fn of Object.values(api.auth)) fn.mockReset();
});

describe('identifier step', () => {
  it('takes no input while it checks the identifier', async () => {
    let answer: (value: { exists: boolean; hasPassword: boolean }) => void = () => undefined;
    api.auth.loginPreflight.mockReturnValue(
      new Promise((resolve) => {
        answer = resolve;
      }),
    );
    const user = renderAt('/login');
    await user.type(screen.getByLabelText('Email address'), 'ada@example.com');
    await user.click(screen.getByRole('button', { name: 'Continue' }));

    expect(screen.getByRole('button', { name: 'Checking…' })).toBeDisabled();
    expect(screen.getByRole('tab', { name: 'Mobile number' })).toBeDisabled();
    expect(screen.getByLabelText('Email address')).toBeDisabled();
    await user.click(screen.getByRole('tab', { name: 'Mobile number' }));
    expect(screen.getByRole('tab', { name: 'Email' })).toHaveAttribute('aria-selected', 'true');

    answer({ exists: true, hasPassword: true });
    // The password step is for the e-mail that was checked, not a half-typed number.
    expect(await screen.findByText('ada@example.com')).toBeInTheDocument();
    expect(screen.getByText('Email')).toBeInTheDocument();
  });

  it('sends someone already signed in on to next', async () => {
    setAccessToken('live-token');
    try {
      api.auth.profile.mockResolvedValue({ name: 'Ada' });
      renderAt('/login?next=%2Fevents%2F7');
      expect(await screen.findByTestId('landed')).toHaveTextContent(/^\/events\/7$/);
    } finally {
      clearAccessToken();
    }
  });

  it('judges the email before asking the service', async () => {
    const user = renderAt('/login');
    await user.type(screen.getByLabelText('Email address'), 'ada@localhost');
    await user.click(screen.getByRole('button', { name: 'Continue' }));
    expect(screen.getByText('Enter a valid email address')).toBeInTheDocument();
    expect(api.auth.loginPreflight).not.toHaveBeenCalled();
  });

  it('offers sign-up for an unknown identifier, carrying it and next', async () => {
    api.auth.loginPreflight.mockResolvedValue({ exists: false, hasPassword: false });
    const user = renderAt('/login?next=%2Fevents%2F7');
    await user.type(screen.getByLabelText('Email address'), ' new@example.com ');
    await user.click(screen.getByRole('button', { name: 'Continue' }));

    expect(await screen.findByRole('heading', { name: 'No account yet' })).toBeInTheDocument();
    expect(
      screen.getByText(
        'No account is registered with new@example.com. Create one - it takes less than a minute.',
      ),
    ).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Create account' })).toHaveAttribute(
      'href',
      '/register?prefill=new%40example.com&next=%2Fevents%2F7',
    );
    await user.click(screen.getByRole('button', { name: 'Back' }));
    expect(screen.getByLabelText('Email address')).toHaveValue('new@example.com');
  });
});

describe('password step', () => {
  it('shows a refusal, then sends an unverified email to verification', async () => {
    api.auth.loginPreflight.mockResolvedValue({ exists: true, hasPassword: true });
    api.auth.login
      .mockRejectedValueOnce(
        refused(400, 'INVALID_CREDENTIALS', 'Incorrect email, number or password.'),
      )
      .mockRejectedValueOnce(refused(403, 'EMAIL_NOT_VERIFIED', 'Please verify your email.'));
    const user = renderAt('/login');
    await user.type(screen.getByLabelText('Email address'), 'ada@example.com');
    await user.click(screen.getByRole('button', { name: 'Continue' }));
    await user.type(await screen.findByLabelText('Password'), 'wrong-pass');
    await user.click(screen.getByRole('button', { name: 'Log in' }));

    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Incorrect email, number or password.',
    );
    expect(api.auth.login).toHaveBeenCalledWith({
      identifier: 'ada@example.com',
      password: 'wrong-pass',
      turnstileToken: '',
    });
    await user.click(screen.getByRole('button', { name: 'Log in' }));
    expect(await screen.findByTestId('landed')).toHaveTextContent(
      '/verify-email?email=ada%40example.com',
    );
  });

  it('ignores a next that leaves the program and lands on the home screen', async () => {
    api.auth.loginPreflight.mockResolvedValue({ exists: true, hasPassword: true });
    api.auth.login.mockResolvedValue({});
    const user = renderAt('/login?next=%2F%2Fevil.example');
    await user.type(screen.getByLabelText('Email address'), 'ada@example.com');
    await user.click(screen.getByRole('button', { name: 'Continue' }));
    await user.type(await screen.findByLabelText('Password'), 'right-pass');
    await user.click(screen.getByRole('button', { name: 'Log in' }));
    expect(await screen.findByTestId('landed')).toHaveTextContent(/^\/photos$/);
  });

  it('switches to a code on request and back to the password', async () => {
    api.auth.loginPreflight.mockResolvedValue({ exists: true, hasPassword: true });
    api.auth.requestLoginOtp.mockResolvedValue({ channel: 'email' });
    const user = renderAt('/login');
    await user.type(screen.getByLabelText('Email address'), 'ada@example.com');
    await user.click(screen.getByRole('button', { name: 'Continue' }));
    await user.click(await screen.findByRole('button', { name: 'Use a code instead' }));

    expect(await screen.findByText('Delivered by Email')).toBeInTheDocument();
    expect(api.auth.requestLoginOtp).toHaveBeenCalledTimes(1);
    // Asked for on purpose, so the resend is still available here.
    expect(screen.getByRole('button', { name: 'Resend code' })).toBeEnabled();
    await user.click(screen.getByRole('button', { name: 'Use a password instead' }));
    expect(screen.getByLabelText('Password')).toBeInTheDocument();
  });
});

describe('code step', () => {
  it('sends a passwordless account its code at once and signs in with it', async () => {
    api.auth.loginPreflight.mockResolvedValue({ exists: true, hasPassword: false });
    api.auth.requestLoginOtp.mockResolvedValue({ channel: 'sms' });
    api.auth.verifyLoginOtp
      .mockRejectedValueOnce(refused(400, 'CONTACT_OTP_INVALID', 'That code is not right.'))
      .mockResolvedValueOnce({});
    const user = renderAt('/login?next=%2Fevents');
    await user.click(screen.getByRole('tab', { name: 'Mobile number' }));
    await user.type(screen.getByRole('textbox', { name: 'Mobile number' }), '98765-43210');
    await user.click(screen.getByRole('button', { name: 'Continue' }));

    // The automatic first code starts the resend cool-down; the button comes back after it.
    expect(await screen.findByRole('button', { name: 'Resend code (00:45)' })).toBeDisabled();
    expect(api.auth.loginPreflight).toHaveBeenCalledWith({
      identifier: '+919876543210',
      turnstileToken: '',
    });
    expect(api.auth.requestLoginOtp).toHaveBeenCalledExactlyOnceWith({
      identifier: '+919876543210',
      turnstileToken: '',
    });
    expect(screen.getByText('A new code is on its way.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Use a password instead' })).toBeNull();

    await user.click(firstBox());
    await user.keyboard('111111');
    await user.click(screen.getByRole('button', { name: 'Verify and log in' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('That code is not right.');
    for (const box of codeBoxes()) {
      expect(box).toHaveValue('');
      expect(box).toHaveAttribute('aria-invalid', 'true');
    }
    await user.click(firstBox());
    await user.keyboard('2');
    expect(firstBox()).toHaveAttribute('aria-invalid', 'false');

    await user.keyboard('23456');
    await user.click(screen.getByRole('button', { name: 'Verify and log in' }));
    expect(await screen.findByTestId('landed')).toHaveTextContent(/^\/events$/);
    expect(api.auth.verifyLoginOtp).toHaveBeenLastCalledWith({
      identifier: '+919876543210',
      otp: '223456',
      deviceName: navigator.userAgent,
      turnstileToken: '',
    });
  });

  it('keeps the form and shows the fallback when the code request fails without a message', async () => {
    api.auth.loginPreflight.mockResolvedValue({ exists: true, hasPassword: false });
    api.auth.requestLoginOtp.mockRejectedValue(new Error(''));
    const user = renderAt('/login');
    await user.type(screen.getByLabelText('Email address'), 'ada@example.com');
    await user.click(screen.getByRole('button', { name: 'Continue' }));
    await waitFor(() => {
      expect(screen.getByRole('alert')).toHaveTextContent(
        'Could not resend your code. Please try again.',
      );
    });
    expect(screen.getByRole('button', { name: 'Resend code' })).toBeEnabled();
  });
});
