// The profile fields: chips that clear on a second press, and the checked
// number change of the full variant against a fake service facade.
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { AccountProfileFields, type AccountType, type Profession } from './account-profile-fields';

const api = vi.hoisted(() => ({
  auth: { requestPhoneChange: vi.fn(), verifyPhoneChange: vi.fn() },
}));

vi.mock('../../core', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../core')>()),
  getServiceApi: () => api,
  showToast: vi.fn(),
}));

function Full({ onVerified }: { onVerified: (phone: string) => void }) {
  const [accountType, setAccountType] = useState<AccountType | null>('individual');
  const [profession, setProfession] = useState<Profession | null>(null);
  const [phone, setPhone] = useState('+919876543210');
  return (
    <>
      <AccountProfileFields
        variant="full"
        accountType={accountType}
        onAccountTypeChange={setAccountType}
        profession={profession}
        onProfessionChange={setProfession}
        mobile={{
          phone,
          onPhoneChange: setPhone,
          savedPhone: '+919876543210',
          phoneVerified: true,
          phoneVerifiedChannel: 'sms',
          onVerified,
        }}
      />
      <output data-testid="form">{`${String(accountType)} ${String(profession)} ${phone}`}</output>
    </>
  );
}

describe('profile fields', () => {
  it('clears a profession chip pressed twice', async () => {
    const user = userEvent.setup();
    render(<Full onVerified={vi.fn()} />);
    await user.click(screen.getByRole('button', { name: 'Wedding planner' }));
    expect(screen.getByTestId('form')).toHaveTextContent('individual wedding_planner');
    await user.click(screen.getByRole('button', { name: 'Wedding planner' }));
    expect(screen.getByTestId('form')).toHaveTextContent('individual null');
  });

  it('replaces a saved number only once its code is confirmed', async () => {
    api.auth.requestPhoneChange.mockResolvedValue({ channel: 'whatsapp' });
    api.auth.verifyPhoneChange
      .mockRejectedValueOnce(new Error(''))
      .mockResolvedValueOnce({ phone: '+447946095812' });
    const onVerified = vi.fn();
    const user = userEvent.setup();
    render(<Full onVerified={onVerified} />);
    expect(screen.getByText('Verified via SMS')).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Change number' }));
    await user.click(screen.getByRole('button', { name: 'Change number' }));
    expect(screen.getByRole('alert')).toHaveTextContent('Enter the new number first.');
    expect(api.auth.requestPhoneChange).not.toHaveBeenCalled();

    await user.click(screen.getByRole('button', { name: /^Country code/ }));
    await user.type(screen.getByRole('searchbox', { name: 'Search country' }), 'united k');
    await user.click(screen.getByRole('button', { name: /United Kingdom/ }));
    await user.type(screen.getByRole('textbox', { name: /Mobile number/ }), '7946 095812');
    await user.click(screen.getByRole('button', { name: 'Change number' }));
    expect(api.auth.requestPhoneChange).toHaveBeenCalledWith({ phone: '+447946095812' });
    expect(await screen.findByText('Sent via WhatsApp.')).toBeInTheDocument();

    const code = screen.getByLabelText('Enter the code sent to +447946095812');
    await user.type(code, '12a3456');
    expect(code).toHaveValue('123456');
    await user.click(screen.getByRole('button', { name: 'Confirm' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('That code did not work');
    expect(screen.getByTestId('form')).toHaveTextContent('+919876543210');

    await user.click(screen.getByRole('button', { name: 'Confirm' }));
    expect(await screen.findByText('+447946095812', { selector: 'span' })).toBeInTheDocument();
    expect(onVerified).toHaveBeenCalledWith('+447946095812');
    expect(screen.getByTestId('form')).toHaveTextContent('+447946095812');
  });
});
