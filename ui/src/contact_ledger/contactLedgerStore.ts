// The contact ledger: what the office owes its contacts and they owe it. The store keeps no state of
// its own; each action calls one command and hands back its answer or its failure, so that the
// ledger screen, the payment wizard of the contacts list and the expense form's manual debt all
// reach the back end the same way.

import { create } from 'zustand';
import type { ManualDebtInput, ManualPaymentInput } from '../contract/commands';
import { invokeCommand, invokeUntyped } from '../kit/commandClient';
import type { ContactRow } from '../contacts/contactsStore';

// One invoice that part of a manual payment went to.
export interface InvoiceAllocation {
  document_id: number;
  invoice_number: string | null;
  amount: number;
}

export type TransactionSource =
  | 'document' | 'document_payment' | 'manual' | 'installment' | 'manual_debt' | 'cheque_received' | 'cheque_issued';

export type TransactionFlow = 'debit' | 'credit' | 'neutral';

// One line of a contact's statement, newest first as the back end lists them.
export interface ContactTransaction {
  row_key: string;
  source: TransactionSource | string;
  transaction_date: string;
  title: string;
  amount: number;
  flow: TransactionFlow | string;
  document_id: number | null;
  invoice_number: string | null;
  manual_payment_id: number | null;
  manual_debt_id: number | null;
  status: string | null;
  payment_method: string | null;
  paid_amount: number | null;
  remaining_amount: number | null;
  cheque_id: number | null;
  cheque_kind: string | null;
  cheque_number: string | null;
  cheque_due_date: string | null;
  cheque_bank_name: string | null;
  document_type: string | null;
  manual_payment_type: string | null;
  allocations: InvoiceAllocation[] | null;
  credit_portion: number | null;
}

// Where the office stands with one contact. A positive net balance: the contact owes the office.
export interface ContactLedgerSummary {
  contact: ContactRow;
  total_sales: number;
  total_purchases: number;
  total_received: number;
  total_paid: number;
  invoice_debt: number;
  installment_debt: number;
  manual_balance: number;
  total_receivable: number;
  total_payable: number;
  net_balance: number;
}

interface ContactLedgerState {
  getContactLedger: (contactId: number) => Promise<ContactLedgerSummary>;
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
  // get_contact_ledger and get_contact_transactions are still untyped in the contract.
  getContactLedger: (contactId) => invokeUntyped<ContactLedgerSummary>('get_contact_ledger', { contactId }),
  getContactTransactions: async (contactId) =>
    (await invokeUntyped<ContactTransaction[] | null>('get_contact_transactions', { contactId })) ?? [],
  applyContactPaymentOut: (contactId, payment) => invokeCommand('apply_contact_payment_out_command', { contactId, payment }),
  cancelManualPayment: async (paymentId, hardDelete = false) => {
    await invokeCommand('cancel_contact_manual_payment', { paymentId, hardDelete });
  },
  createManualDebt: (debt) => invokeCommand('create_manual_debt_command', { debt }),
}));
