// Rows of a contact's statement for the tests: every key present, as the back end writes them.

import type { ContactLedgerSummary, ContactTransaction } from './contactLedgerStore';

export function txRow(extra: Partial<ContactTransaction> & Pick<ContactTransaction, 'row_key'>): ContactTransaction {
  return {
    source: 'document', transaction_date: '2024-03-01', title: '', amount: 0, flow: 'debit', document_id: null,
    invoice_number: null, manual_payment_id: null, manual_debt_id: null, status: null, payment_method: null, paid_amount: null,
    remaining_amount: null, cheque_id: null, cheque_kind: null, cheque_number: null, cheque_due_date: null, cheque_bank_name: null,
    document_type: null, manual_payment_type: null, allocations: null, credit_portion: null, ...extra,
  };
}

// A payable manual debt as the statement lists it: its open part, a credit to the contact.
export const debtRow = (id: number, date: string, open: number, title = 'سند بدهی (قرض گرفته‌شده)') =>
  txRow({ row_key: `mdebt-${id}`, source: 'manual_debt', transaction_date: date, title, amount: open, flow: 'credit',
    manual_debt_id: id, status: `active (مانده: ${open})`, remaining_amount: open, paid_amount: 0 });

// A payment to the contact, settled: what went to debts and invoices is no longer open.
export const paymentRow = (id: number, date: string, amount: number, remaining: number, status = 'settled') =>
  txRow({ row_key: `manual-${id}`, source: 'manual', transaction_date: date, title: 'پرداخت به مشتری', amount, flow: 'debit',
    manual_payment_id: id, status: `${status} (مانده: ${remaining})`, remaining_amount: remaining, payment_method: 'cash',
    manual_payment_type: 'pay_to_customer' });

export function ledgerSummary(extra: Partial<ContactLedgerSummary> = {}): ContactLedgerSummary {
  return {
    contact: { id: 7, name: 'شرکت آلفا', city: 'کرج', province: null, address_detail: null, postal_code: null },
    total_sales: 0, total_purchases: 0, total_received: 0, total_paid: 0, invoice_debt: 0, installment_debt: 0,
    manual_balance: 0, total_receivable: 0, total_payable: 0, net_balance: 0, ...extra,
  };
}
