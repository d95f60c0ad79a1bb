import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import dayjs from 'dayjs';
import { useAccountsStore } from './accountsStore';
import { AccountSelect } from './AccountSelect';
import { JalaliDateField } from './JalaliDateField';
import { accountRecordOf } from './accountForm';
import { transferDateOf } from './TransferModal';
import { fakeBridge } from '../test/fakeBridge';
import { accountRow } from '../test/rows';
import { plain } from '../test/text';

afterEach(() => {
  cleanup();
  useAccountsStore.setState({ accounts: [] });
});

test('the date field shows an unreadable text as empty and a stored date in Jalali', () => {
  const onChange = vi.fn();
  const { rerender } = render(<JalaliDateField value="not a date" onChange={onChange} />);
  const input = screen.getByPlaceholderText('انتخاب تاریخ') as HTMLInputElement;
  expect(input.value).toBe('');
  rerender(<JalaliDateField value="2024-03-20" onChange={onChange} />);
  expect(input.value).toBe('۱۴۰۳/۰۱/۰۱');
  expect(onChange).not.toHaveBeenCalled();
});

test('the transfer date is sent as the Gregorian text of the picked Jalali day', () => {
  const cases: Array<[unknown, string]> = [
    [dayjs(new Date(2024, 2, 20, 23, 59)), '2024-03-20'],
    [dayjs(new Date(2025, 2, 20)), '2025-03-20'],
    [null, ''],
    ['1403/01/01', ''],
  ];
  for (const [value, iso] of cases) expect(transferDateOf(value), String(value)).toBe(iso);
});

test('the account selector marks the default and asks for it once when pre-selection finds none', async () => {
  let asked = 0;
  fakeBridge({
    get_default_financial_account_id: () => {
      asked += 1;
      return null;
    },
  });
  useAccountsStore.setState({
    accounts: [
      accountRow({ id: 1, name: 'صندوق', is_default: true }),
      accountRow({ id: 2, name: 'ملت', is_default: false }),
    ],
  });
  const onChange = vi.fn();
  const { rerender } = render(<AccountSelect value={null} onChange={onChange} preselectDefault />);
  await waitFor(() => expect(asked).toBe(1));
  rerender(<AccountSelect value={undefined} onChange={onChange} preselectDefault />);
  await act(async () => {});
  expect(asked).toBe(1);
  expect(onChange).not.toHaveBeenCalled();
  rerender(<AccountSelect value={1} onChange={onChange} preselectDefault />);
  expect(plain(document.querySelector('.ant-select-selection-item')?.textContent)).toBe('صندوق (پیشفرض)');
});

test('the account selector fills an empty value with the default account', async () => {
  fakeBridge({}, () => 2);
  useAccountsStore.setState({ accounts: [accountRow({ id: 2, name: 'ملت', is_default: true })] });
  const onChange = vi.fn();
  render(<AccountSelect onChange={onChange} preselectDefault />);
  await waitFor(() => expect(onChange).toHaveBeenCalledWith(2));
});

test('the account record: whole amounts, no bank fields for a cash box, the name trimmed only on create', () => {
  const values = { name: ' صندوق ', account_type: 'cash', initial_balance: 1200.6, bank_name: 'ملت', iban: 'IR1', color: '#fff', notes: 'n' };
  expect(accountRecordOf(values, { trimName: true })).toEqual({
    name: 'صندوق', account_type: 'cash', initial_balance: 1201, color: '#fff', is_default: false, notes: 'n',
  });
  const bank = accountRecordOf({ ...values, account_type: 'bank', initial_balance: null }, { trimName: false });
  expect([bank.name, bank.initial_balance, bank.bank_name, bank.iban]).toEqual([' صندوق ', 0, 'ملت', 'IR1']);
});
