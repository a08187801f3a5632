// "/verify-email" without a session: a used link is not a dead end, it leads
// to the form that mails a fresh one.
import { screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core';
import { renderScreens } from './auth-test-kit';
import { NOT_VERIFIED_YET, VerifyEmailPage } from './VerifyEmailPage';

const api = vi.hoisted(() => ({
  auth: { profile: vi.fn(), verifyEmail: vi.fn(), requestEmailVerification: vi.fn() },
}));

// At its own module, so the core's profile hook reaches the fake too.
vi.mock('../../core/api/get-service-api', () => ({
  getServiceApi: () => api,
  installApiFactory: () => undefined,
}));

beforeEach(() => {
  for (const fn of Object.values(api.auth)) fn.mockReset();
  api.auth.profile.mockRejectedValue(
    new ApiError(401, { code: 'UNAUTHORIZED', message: 'no', traceId: '' }),
  );
});

describe('a link that no longer works', () => {
  it('says what the button does, then offers a new link by e-mail', async () => {
    api.auth.verifyEmail.mockRejectedValue(
      new ApiError(400, { code: 'TOKEN_INVALID', message: 'This link has expired.', traceId: '' }),
    );
    api.auth.requestEmailVerification.mockResolvedValue({ sent: true });
    const user = renderScreens('/verify-email?token=used&email=ada%40example.com', {
      '/verify-email': <VerifyEmailPage />,
    });
    expect(
      await screen.findByText('Click below to confirm your email address.'),
    ).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Verify email address' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('This link has expired.');

    await user.click(screen.getByRole('button', { name: 'Send a new link' }));
    expect(
      await screen.findByText("Enter your email and we'll send you a fresh verification link."),
    ).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByLabelText('Email address')).toHaveValue('ada@example.com');
    await user.click(screen.getByRole('button', { name: 'Resend verification email' }));
    expect(await screen.findByRole('status')).toHaveTextContent('Verification email sent.');
    expect(api.auth.requestEmailVerification).toHaveBeenCalledWith({
      email: 'ada@example.com',
      turnstileToken: '',
    });
  });
});

describe('signed in, waiting for the link', () => {
  it('goes on by itself once the link was opened in the browser, and says so when it was not', async () => {
    const profile = { id: 'u1', email: 'ada@example.com', emailVerified: false };
    api.auth.profile.mockResolvedValue(profile);
    const user = renderScreens('/verify-email', { '/verify-email': <VerifyEmailPage /> });
    await user.click(await screen.findByRole('button', { name: "I've verified it" }));
    expect(await screen.findByRole('alert')).toHaveTextContent(NOT_VERIFIED_YET);

    api.auth.profile.mockResolvedValue({ ...profile, emailVerified: true });
    window.dispatchEvent(new Event('focus'));
    expect(await screen.findByTestId('landed')).toHaveTextContent('/complete-profile');
  });
});
