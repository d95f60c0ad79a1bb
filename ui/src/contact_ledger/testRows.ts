// Rows of a contact's statement for the tests: every key present, as the back end writes them.

import type { ContactLedgerSummary, ContactTransaction } from '../contract/commands';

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

// A payment to the contact: what is still open of it, and what it paid of debts and receipts (all
// the rest unless given; an older book may have recorded nothing of it).
export const paymentRow = (id: number, date: string, amount: number, remaining: number, status = 'settled',
  paid: number | null = amount - remaining) =>
  txRow({ row_key: `manual-${id}`, source: 'manual', transaction_date: date, title: 'پرداخت به مشتری', amount, flow: 'debit',
    manual_payment_id: id, status: `${status} (مانده: ${remaining})`, remaining_amount: remaining, payment_method: 'cash',
    manual_payment_type: 'pay_to_customer', paid_amount: paid || null });

// The credit a payment to the contact left, as its own line: inside the payment's line, neutral.
export const creditRow = (id: number, payment: number, date: string, amount: number, remaining: number,
  allocations: ContactTransaction['allocations'] = null) =>
  txRow({ row_key: `manual-${id}`, source: 'manual', transaction_date: date, title: 'اعتبار مازاد پرداختی (طلب از طرف‌حساب)',
    amount, flow: 'neutral', manual_payment_id: payment, status: `${remaining > 0 ? 'active' : 'settled'} (مانده: ${remaining})`,
    remaining_amount: remaining, payment_method: 'cash', manual_payment_type: 'receive_from_customer', allocations,
    credit_portion: remaining > 0 ? remaining : null });

// A statement with a line of every source, as the back end writes it for a contact who was sold
// 2,000,000 (300,000 of it paid by the contact, in instalments), bought from for 500,000 and
// 400,000, returned goods both ways, paid the contact 600,000 (a receipt of 200,000 back and 400,000
// of a debt of 600,000), 1,000,000 (the rest of the debt, the first purchase and a credit of
// 300,000) and 100,000 (with the credit, the second purchase), a cheque of 40,000, and has a
// cancelled receipt, a receivable debt and two neutral cheques; with its ledger summary.
export function everySource(): { rows: ContactTransaction[]; summary: ContactLedgerSummary } {
  const doc = (id: number, date: string, title: string, amount: number, flow: string, type: string) =>
    txRow({ row_key: `doc-${id}`, transaction_date: date, title, amount, flow, document_id: id, document_type: type, status: 'unpaid' });
  const rows = [
    doc(81, '2024-01-01', 'فاکتور فروش S', 2000000, 'debit', 'sale'),
    doc(82, '2024-01-02', 'فاکتور خرید P1', 500000, 'credit', 'purchase'),
    doc(83, '2024-01-03', 'برگشت از فروش RS', 100000, 'credit', 'return_sale'),
    doc(84, '2024-01-04', 'برگشت از خرید RP', 50000, 'debit', 'return_purchase'),
    doc(96, '2024-03-01', 'فاکتور خرید P2', 400000, 'credit', 'purchase'),
    txRow({ row_key: 'pay-86', source: 'document_payment', transaction_date: '2024-01-06', title: 'دریافت فاکتور فروش S', amount: 300000,
      flow: 'credit', document_id: 81, status: 'completed', payment_method: 'cash', document_type: 'sale' }),
    txRow({ row_key: 'inst-88', source: 'installment', transaction_date: '2024-02-01', title: 'قسط 1 — فاکتور S', amount: 850000,
      flow: 'neutral', document_id: 81, status: 'unpaid (مانده: 850000)', remaining_amount: 850000 }),
    txRow({ row_key: 'manual-90', source: 'manual', transaction_date: '2024-01-07', title: 'دریافت از مشتری', amount: 200000, flow: 'credit',
      manual_payment_id: 90, status: 'settled (مانده: 0)', remaining_amount: 0, paid_amount: 200000, payment_method: 'cash',
      manual_payment_type: 'receive_from_customer' }),
    txRow({ row_key: 'manual-91', source: 'manual', transaction_date: '2024-01-07', title: 'دریافت از مشتری', amount: 70000, flow: 'credit',
      manual_payment_id: 91, status: 'cancelled (مانده: 70000)', remaining_amount: 70000, payment_method: 'cash',
      manual_payment_type: 'receive_from_customer' }),
    txRow({ row_key: 'mdebt-92', source: 'manual_debt', transaction_date: '2024-01-08', title: 'سند طلب (قرض داده‌شده)', amount: 80000,
      flow: 'debit', manual_debt_id: 92, status: 'active (مانده: 80000)', remaining_amount: 80000, paid_amount: 0 }),
    txRow({ row_key: 'mdebt-97', source: 'manual_debt', transaction_date: '2024-01-09', title: 'سند بدهی (قرض گرفته‌شده)', amount: 600000,
      flow: 'credit', manual_debt_id: 97, status: 'paid (مانده: 0)', remaining_amount: 0, paid_amount: 600000 }),
    paymentRow(98, '2024-03-10', 600000, 0),
    { ...paymentRow(99, '2024-03-10', 1000000, 0, 'settled', 500000), allocations: [{ document_id: 82, invoice_number: 'P1', amount: 500000 }] },
    creditRow(100, 99, '2024-03-10', 300000, 0, [{ document_id: 96, invoice_number: 'P2', amount: 300000 }]),
    { ...paymentRow(101, '2024-03-11', 100000, 0, 'settled', null), allocations: [{ document_id: 96, invoice_number: 'P2', amount: 100000 }] },
    txRow({ row_key: 'cheque-recv-93', source: 'cheque_received', transaction_date: '2024-04-01', title: 'چک دریافتی شماره R', amount: 70000,
      flow: 'neutral', status: 'pending', payment_method: 'cheque', cheque_id: 93, cheque_kind: 'received' }),
    txRow({ row_key: 'cheque-issued-94', source: 'cheque_issued', transaction_date: '2024-04-02', title: 'چک پرداختی شماره I', amount: 40000,
      flow: 'debit', status: 'cashed', payment_method: 'cheque', cheque_id: 94, cheque_kind: 'issued' }),
    txRow({ row_key: 'cheque-issued-95', source: 'cheque_issued', transaction_date: '2024-04-03', title: 'چک پرداختی شماره J', amount: 60000,
      flow: 'neutral', document_id: 82, status: 'issued', payment_method: 'cheque', cheque_id: 95, cheque_kind: 'issued' }),
  ];
  const summary = ledgerSummary({
    total_sales: 2050000, total_purchases: 1000000, total_received: 500000, total_paid: 1740000, invoice_debt: 1770000,
    installment_debt: 1700000, total_receivable: 1770000, total_payable: 0, net_balance: 1770000,
  });
  return { rows, summary };
}

export function ledgerSummary(extra: Partial<ContactLedgerSummary> = {}): ContactLedgerSummary {
  return {
    contact: {
      id: 7, name: 'شرکت آلفا', economic_number: null, national_id: null, province: null, city: 'کرج', address_detail: null,
      postal_code: null, registration_number: null, phone_fax: null, phones: [], bank_accounts: [], tags: [], created_at: '',
      created_by: null,
    },
    total_sales: 0, total_purchases: 0, total_received: 0, total_paid: 0, invoice_debt: 0, installment_debt: 0,
    manual_balance: 0, total_receivable: 0, total_payable: 0, net_balance: 0, ...extra,
  };
}
