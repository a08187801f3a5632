// Sign-up against a fake service facade: prefill, the number judged by what
// was typed, the code step's texts and mapped errors, the profession step.
import { screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core';
import { renderScreens } from './auth-test-kit';
import { readPrefill, SignUpPage } from './SignUpPage';

const api = vi.hoisted(() => ({
  auth: {
    register: vi.fn(),
    verifyContact: vi.fn(),
    requestVerifyContact: vi.fn(),
    updateProfile: vi.fn(),
  },
}));

vi.mock('../../core', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core')>()),
  getServiceApi: () => api,
}));

function renderAt(path: string) {
  return renderScreens(path, { '/register': <SignUpPage /> });
}

beforeEach(() => {
  for (const fn of Object.values(api.auth)) fn.mockReset();
});

describe('prefill', () => {
  it('reads an address as the email and anything else as a number', () => {
    expect(readPrefill('ada@example.com').email).toBe('ada@example.com');
    expect(readPrefill('+1 416 555 0100')).toMatchObject({
      country: { code: 'CA' },
      local: '4165550100',
    });
    expect(readPrefill('+999 12')).toMatchObject({ country: { code: 'IN' }, local: '99912' });
  });
});

describe('sign-up', () => {
  it('reports an empty local number as missing, whatever the dial code', async () => {
    const user = renderAt('/register?prefill=ada%40example.com');
    expect(screen.getByLabelText('Email address')).toHaveValue('ada@example.com');
    await user.type(screen.getByLabelText('Full name'), 'Ada Lovelace');
    await user.click(screen.getByRole('button', { name: 'Continue' }));
    expect(screen.getByText('Mobile number is required')).toBeInTheDocument();
    await user.type(screen.getByRole('textbox', { name: 'Phone number' }), '12');
    await user.click(screen.getByRole('button', { name: 'Continue' }));
    expect(
      screen.getByText('Enter a valid mobile number with your country code.'),
    ).toBeInTheDocument();
    expect(api.auth.register).not.toHaveBeenCalled();
  });

  it('verifies the number and saves the profession on the way to face enrolment', async () => {
    api.auth.register.mockResolvedValue({ verification: { channel: 'email' } });
    api.auth.verifyContact
      .mockRejectedValueOnce(
        new ApiError(400, { code: 'CONTACT_OTP_EXPIRED', message: 'x', traceId: '' }),
      )
      .mockResolvedValueOnce({});
    api.auth.updateProfile.mockResolvedValue({});
    const user = renderAt('/register?prefill=%2B919876543210&next=%2Fevents');
    await user.type(screen.getByLabelText('Full name'), ' Ada ');
    await user.type(screen.getByLabelText('Email address'), 'ada@example.com');
    await user.click(screen.getByRole('button', { name: 'Continue' }));

    expect(await screen.findByText('Step 2 of 3')).toBeInTheDocument();
    expect(api.auth.register).toHaveBeenCalledWith({
      name: 'Ada',
      email: 'ada@example.com',
      phone: '+919876543210',
      turnstileToken: '',
    });
    expect(screen.getByText('+91 98******10')).toBeInTheDocument();
    expect(screen.getByText('Delivered by Email')).toBeInTheDocument();
    expect(
      screen.getByText(
        'Your number could not receive the message, so we emailed the code to ada@example.com instead.',
      ),
    ).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Resend code (00:45)' })).toBeDisabled();

    await user.click(screen.getByRole('textbox', { name: 'Verification code, digit 1' }));
    await user.keyboard('123456');
    await user.click(screen.getByRole('button', { name: 'Verify number' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'That code has expired. Tap Resend code to get a new one.',
    );
    expect(screen.getByRole('textbox', { name: 'Verification code, digit 1' })).toHaveValue('');

    await user.click(screen.getByRole('textbox', { name: 'Verification code, digit 1' }));
    await user.keyboard('654321');
    await user.click(screen.getByRole('button', { name: 'Verify number' }));
    expect(await screen.findByText('Step 3 of 3')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Create account' })).toBeDisabled();
    await user.click(screen.getByRole('radio', { name: /Event organizer/ }));
    await user.click(screen.getByRole('button', { name: 'Create account' }));
    expect(await screen.findByTestId('landed')).toHaveTextContent('/face-enroll?next=%2Fevents');
    expect(api.auth.updateProfile).toHaveBeenCalledWith({ accountType: 'event_organizer' });
  });
});
