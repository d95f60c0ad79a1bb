import { useContactLedgerStore } from './contactLedgerStore';
import { fakeBridge, offContract } from '../test/fakeBridge';

const store = () => useContactLedgerStore.getState();

test('each action sends its command with the keys the back end reads, and hands back the answer', async () => {
  const calls = fakeBridge({
    get_contact_ledger: () => ({ net_balance: -900 }),
    get_contact_transactions: () => offContract(null),
    apply_contact_payment_out_command: () => 12,
    cancel_contact_manual_payment: () => null,
    create_manual_debt_command: () => 8,
  });
  const payment = { payment_date: '2024-03-20', payment_amount: 600, payment_method: 'cash', account_id: null };
  const debt = { contact_id: 3, amount: 5000, issue_date: '2024-03-20', due_date: null, description: 'هزینه EXP-000001' };
  expect(await store().getContactLedger(3)).toEqual({ net_balance: -900 });
  expect(await store().getContactTransactions(3)).toEqual([]);
  expect(await store().applyContactPaymentOut(3, payment)).toBe(12);
  await store().cancelManualPayment(12);
  await store().cancelManualPayment(12, true);
  expect(await store().createManualDebt(debt)).toBe(8);
  expect(calls).toEqual([
    ['get_contact_ledger', { contactId: 3 }],
    ['get_contact_transactions', { contactId: 3 }],
    ['apply_contact_payment_out_command', { contactId: 3, payment }],
    ['cancel_contact_manual_payment', { paymentId: 12, hardDelete: false }],
    ['cancel_contact_manual_payment', { paymentId: 12, hardDelete: true }],
    ['create_manual_debt_command', { debt }],
  ]);
});

test('a refusal reaches the caller with the back end text', async () => {
  fakeBridge({ apply_contact_payment_out_command: () => Promise.reject('شخص یافت نشد') });
  await expect(store().applyContactPaymentOut(99, { payment_date: 'x', payment_amount: 1, payment_method: 'cash' })).rejects.toBe('شخص یافت نشد');
});
