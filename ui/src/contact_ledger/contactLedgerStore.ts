// The contact ledger: what the office owes its contacts and they owe it. The store keeps no state of
// its own; each action calls one command and hands back its answer or its failure, so that the
// ledger screen, the payment wizard of the contacts list and the expense form's manual debt all
// reach the back end the same way.

import { create } from 'zustand';
import type {
  ContactLedgerSummary, ContactTransaction, ManualDebtInput, ManualPaymentInput,
} from '../contract/commands';
import { invokeCommand } from '../kit/commandClient';

interface ContactLedgerState {
  // Where the office stands with one contact. A positive net balance: the contact owes the office.
  getContactLedger: (contactId: number) => Promise<ContactLedgerSummary>;
  // The lines of a contact's statement, newest first as the back end lists them.
  getContactTransactions: (contactId: number) => Promise<ContactTransaction[]>;
  // A payment to a contact. The back end spreads it over the contact's open receipts, payable debts
  // and purchase invoices, oldest first, and keeps what is left as a credit on the contact. Answers
  // the id of the credit left on the contact, else the payment's own id.
  applyContactPaymentOut: (contactId: number, payment: ManualPaymentInput) => Promise<number>;
  // Cancels a payment, or deletes it when asked to (or when it was cancelled before).
  cancelManualPayment: (paymentId: number, hardDelete?: boolean) => Promise<void>;
  // A payable debt to a contact (the back end keeps its remaining amount and status); answers its id.
  createManualDebt: (debt: ManualDebtInput) => Promise<number>;
}

export const useContactLedgerStore = create<ContactLedgerState>()(() => ({
  getContactLedger: (contactId) => invokeCommand('get_contact_ledger', { contactId }),
  getContactTransactions: async (contactId) => (await invokeCommand('get_contact_transactions', { contactId })) ?? [],
  applyContactPaymentOut: (contactId, payment) => invokeCommand('apply_contact_payment_out_command', { contactId, payment }),
  cancelManualPayment: async (paymentId, hardDelete = false) => {
    await invokeCommand('cancel_contact_manual_payment', { paymentId, hardDelete });
  },
  createManualDebt: (debt) => invokeCommand('create_manual_debt_command', { debt }),
}));
