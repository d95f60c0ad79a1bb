import {
  balancePhrase, contactAddressLine, daysAgoText, filterLines, finalBalance, flowTotals, lastTransaction, ledgerAmount, lineDetails,
  paymentsCard, periodStart, sixMonthTrend, splitPayments, statusLabel, tabCounts, typeTag, withRunningBalance, type Period,
} from './ledgerFigures';
import { statementHtml } from './statementReports';
import { creditRow, debtRow, everySource, paymentRow, txRow } from './testRows';
import { plain, squeezed } from '../test/text';

describe('what a row moves and shows', () => {
  test.each([
    ['an invoice', txRow({ row_key: 'doc-1', amount: 400 }), 400],
    ['an invoice with an unreadable amount', txRow({ row_key: 'doc-1', amount: Number.NaN }), 0],
    ['a payment with part still open and the rest spent on debts', paymentRow(3, '2024-01-01', 1000, 250), 1000],
    ['a payment spent wholly on debts and receipts', paymentRow(3, '2024-01-01', 1000, 0), 1000],
    ['a payment of an older book that recorded nothing of what it paid', paymentRow(3, '2024-01-01', 1000, 250, 'active', null), 250],
    ['a payment with a negative remainder', paymentRow(3, '2024-01-01', 1000, -5, 'settled', 1000), 1000],
    ['a payment without a remainder', txRow({ row_key: 'manual-3', source: 'manual', amount: 700, remaining_amount: null }), 700],
    ['a cancelled payment', paymentRow(3, '2024-01-01', 1000, 250, 'cancelled'), 0],
    ['a receipt that paid invoices, with the rest open',
      txRow({ row_key: 'manual-4', source: 'manual', amount: 1000, remaining_amount: 300, flow: 'credit', status: 'active (مانده: 300)',
        allocations: [{ document_id: 5, invoice_number: 'S-5', amount: 500 }, { document_id: 6, invoice_number: null, amount: 200 }] }), 1000],
    ['a receipt a payment to the contact took back',
      txRow({ row_key: 'manual-4', source: 'manual', amount: 300, remaining_amount: 0, paid_amount: 300, flow: 'credit' }), 300],
    ['an open debt', debtRow(2, '2024-01-01', 300), 300],
  ])('%s', (_, row, moved) => {
    expect(ledgerAmount(row)).toBe(moved);
  });

  test.each([
    [{ source: 'manual', manual_payment_type: 'pay_to_customer', row_key: 'manual-3', manual_payment_id: 3 }, 'پرداخت به طرف‌حساب', '#13c2c2'],
    [{ source: 'manual', manual_payment_type: 'receive_from_customer', row_key: 'manual-4', manual_payment_id: 4 }, 'عملیات دستی', '#fa8c16'],
    [{ source: 'manual', manual_payment_type: 'receive_from_customer', row_key: 'manual-5', manual_payment_id: 3 }, 'اعتبار مازاد', '#722ed1'],
    [{ source: 'manual_debt', manual_payment_type: null, row_key: 'mdebt-2', manual_payment_id: null }, 'سند بدهی', '#eb2f96'],
    [{ source: 'document', manual_payment_type: null, row_key: 'doc-1', manual_payment_id: null }, 'عملیات دستی', '#fa8c16'],
  ])('the type of %j', (row, label, color) => {
    expect(typeTag(row)).toEqual({ label, color });
  });

  test.each([
    ['paid', 'تسویه'],
    ['active (مانده: 250000)', 'فعال (مانده: ۲۵۰٬۰۰۰)'],
    ['settled (مانده: 0)', 'تسویه‌شده (مانده: ۰)'],
    ['active (مانده: -1500)', 'فعال (مانده: \u200e\u2212۱٬۵۰۰)'],
    ['returned', 'returned'],
    [null, ''],
  ])('status %j reads %j', (status, label) => {
    expect(statusLabel(status)).toBe(label);
  });

  test.each([
    ['a payment that paid invoices and left a credit still open',
      { ...paymentRow(3, '2024-01-01', 1000, 0, 'settled', 400), allocations: [{ document_id: 5, invoice_number: 'P-5', amount: 600 }], credit_portion: 400 },
      'فاکتور P-5: ۶۰۰ · اعتبار مازاد: ۴۰۰'],
    ['a credit, with what it paid since', creditRow(4, 3, '2024-01-01', 400, 100, [{ document_id: 6, invoice_number: null, amount: 300 }]),
      'فاکتور 6: ۳۰۰ · اعتبار مازاد: ۱۰۰'],
    ['a receipt open in part', txRow({ row_key: 'manual-5', source: 'manual', amount: 90, remaining_amount: 40, credit_portion: 40, flow: 'credit' }), ''],
    ['a cancelled payment', { ...paymentRow(3, '2024-01-01', 1000, 0, 'cancelled'), credit_portion: 400 }, ''],
    ['an invoice', txRow({ row_key: 'doc-1', amount: 400 }), ''],
  ])('the details inside the line of %s', (_, row, details) => {
    expect(lineDetails(row)).toBe(details);
  });

  test.each([
    [1500, 'طرفحساب به شما بدهکار است'],
    [-250, 'شما به طرفحساب بدهکارید'],
    [0, 'حساب تسویه است'],
  ])('balance %d in words', (net, phrase) => {
    expect(plain(balancePhrase(net))).toBe(phrase);
  });
});

describe('the running balance', () => {
  test('ends on the net balance: a receipt that paid an invoice counts with what it paid', () => {
    const lines = withRunningBalance([
      txRow({ row_key: 'doc-5', transaction_date: '2024-01-01', amount: 700 }),
      txRow({ row_key: 'manual-4', source: 'manual', transaction_date: '2024-01-02', amount: 1000, remaining_amount: 300, flow: 'credit',
        allocations: [{ document_id: 5, invoice_number: 'S-5', amount: 700 }] }),
    ]);
    expect(lines.map((l) => l.balance)).toEqual([700, -300]);
  });

  test('runs oldest first over all rows, ties by row key, each kind moving it by what it moves', () => {
    const lines = withRunningBalance([
      paymentRow(9, '2024-02-01', 1000, 200),
      txRow({ row_key: 'cheque-recv-1', source: 'cheque_received', transaction_date: '2024-02-01', amount: 5000, flow: 'neutral' }),
      creditRow(10, 9, '2024-02-01', 200, 200),
      debtRow(2, '2024-01-10', 900),
      paymentRow(8, '2024-01-20', 300, 300, 'cancelled'),
      txRow({ row_key: 'doc-1', transaction_date: '2024-01-05', amount: 400 }),
    ]);
    expect(lines.map((l) => [l.row.row_key, l.balance])).toEqual([
      ['doc-1', 400],
      ['mdebt-2', -500],
      ['manual-8', -500],
      ['cheque-recv-1', -500],
      ['manual-10', -500],
      ['manual-9', 500],
    ]);
  });

  test('over a statement with a line of every source: the ledger\'s net balance = the last running balance = the columns\' totals = the printed totals, and the payments card is the ledger\'s total paid', () => {
    const { rows, summary } = everySource();
    const lines = withRunningBalance(rows);
    const totals = flowTotals(lines);
    expect(finalBalance(lines)).toBe(summary.net_balance);
    expect(totals.debit - totals.credit).toBe(summary.net_balance);
    expect(totals).toEqual({ debit: 3870000, credit: 2100000 });
    expect(paymentsCard(rows)).toEqual({ total: summary.total_paid, count: 4 });

    const format = { currencyLabel: 'تومان', precision: 0 as const };
    const printed = (key: 'full' | 'compact' | 'summary') => new DOMParser().parseFromString(
      statementHtml(key, 'landscape', { contact: summary.contact, contactId: 7, summary, rows, format }), 'text/html');
    const footer = (doc: Document) => [...doc.querySelector<HTMLTableRowElement>('table.ledger tfoot tr')!.cells].map((c) => plain(squeezed(c.textContent)));
    expect(footer(printed('full')).slice(1, 4)).toEqual(['۳٬۸۷۰٬۰۰۰ تومان', '۲٬۱۰۰٬۰۰۰ تومان', '۱٬۷۷۰٬۰۰۰ تومان']);
    expect(footer(printed('summary')).slice(1, 4)).toEqual(['۳٬۸۷۰٬۰۰۰ تومان', '۲٬۱۰۰٬۰۰۰ تومان', '۱٬۷۷۰٬۰۰۰ تومان']);
    // The compact report leaves out the cancelled receipt, which moves nothing.
    expect(footer(printed('compact')).slice(1, 4)).toEqual(['۳٬۸۷۰٬۰۰۰ تومان', '۲٬۱۰۰٬۰۰۰ تومان', plain('۱٬۷۷۰٬۰۰۰ تومان — طرف‌حساب بدهکار')]);
    const box = [...printed('full').querySelectorAll('.summary-item .value')].map((v) => plain(squeezed(v.textContent)));
    expect(box).toEqual(['۱٬۷۴۰٬۰۰۰ تومان', '۱٬۷۷۰٬۰۰۰ تومان', plain('۱٬۷۷۰٬۰۰۰ تومان طرف‌حساب بدهکار')]);
  });

  const rows = [
    txRow({ row_key: 'doc-1', transaction_date: '2024-01-05', amount: 400, title: 'فاکتور فروش 17' }),
    debtRow(2, '2024-03-10', 900, 'وام کوتاه'),
    paymentRow(9, '2024-03-20', 1000, 200),
  ];
  const lines = withRunningBalance(rows);
  const now = new Date(2024, 2, 25);

  test.each([
    [{ period: 'month', tab: 'all', search: '' }, ['mdebt-2', 'manual-9'], [-500, 500]],
    [{ period: 'all', tab: 'payments', search: '' }, ['manual-9'], [500]],
    [{ period: 'all', tab: 'debts', search: '' }, ['mdebt-2'], [-500]],
    [{ period: 'all', tab: 'all', search: '  وام ' }, ['mdebt-2'], [-500]],
    [{ period: 'all', tab: 'all', search: '۱۴۰۲/۱۰/۱۵' }, ['doc-1'], [400]],
    // A Jalali date typed without the zeros of its month and day.
    [{ period: 'all', tab: 'all', search: '۱۴۰۳/۱/۱' }, ['manual-9'], [500]],
    [{ period: 'all', tab: 'all', search: '1000' }, ['manual-9'], [500]],
    // The amount as the ledger shows it, with its grouping mark, in either script.
    [{ period: 'all', tab: 'all', search: '۱٬۰۰۰' }, ['manual-9'], [500]],
    [{ period: 'all', tab: 'all', search: '1,000' }, ['manual-9'], [500]],
    [{ period: 'all', tab: 'all', search: 'سند بدهی' }, ['mdebt-2'], [-500]],
    [{ period: 'all', tab: 'payments', search: 'وام' }, [], []],
  ] as const)('filter %j keeps each row with its balance in the whole account', (filter, keys, balances) => {
    const kept = filterLines(lines, { ...filter }, now);
    expect(kept.map((l) => l.row.row_key)).toEqual(keys);
    expect(kept.map((l) => l.balance)).toEqual(balances);
  });

  test('the tabs count all rows, whatever the filters', () => {
    expect(tabCounts(rows)).toEqual({ all: 3, payments: 1, debts: 1 });
  });
});

test.each([
  ['all', new Date(2024, 6, 15), null],
  ['month', new Date(2024, 6, 15), '2024-07-01'],
  ['three_months', new Date(2024, 6, 15), '2024-05-01'],
  ['six_months', new Date(2024, 1, 29), '2023-09-01'],
  ['year', new Date(2024, 4, 2), '2024-01-01'],
] as const)('period %s on %s starts %s', (period: Period, now, start) => {
  expect(periodStart(period, now)).toBe(start);
});

describe('the summary cards', () => {
  test('payments: what was paid to the contact, not its bills or its debts; none without a payment', () => {
    const bills = [debtRow(1, '2024-01-01', 300), txRow({ row_key: 'doc-4', amount: 1200000, flow: 'credit', document_type: 'purchase' })];
    expect(paymentsCard(bills)).toBeNull();
    expect(paymentsCard([
      ...bills,
      paymentRow(1, '2024-01-01', 600000, 0),
      paymentRow(2, '2024-01-02', 900, 0, 'cancelled'),
      creditRow(3, 1, '2024-01-01', 100, 100),
      txRow({ row_key: 'pay-5', source: 'document_payment', amount: 70, flow: 'debit' }),
      txRow({ row_key: 'pay-6', source: 'document_payment', amount: 80, flow: 'credit' }),
      txRow({ row_key: 'cheque-issued-7', source: 'cheque_issued', amount: 40, flow: 'debit' }),
      txRow({ row_key: 'cheque-issued-8', source: 'cheque_issued', amount: 50, flow: 'neutral' }),
    ])).toEqual({ total: 600110, count: 3 });
  });

  test('the last transaction counts whole days from its date', () => {
    const now = new Date(Date.UTC(2024, 2, 20, 23, 0));
    expect(lastTransaction([], now)).toBeNull();
    expect(lastTransaction([debtRow(1, '2024-03-20', 1), debtRow(2, '2024-03-01', 1)], now)).toEqual({ date: '2024-03-20', days: 0 });
    expect(lastTransaction([debtRow(2, '2024-03-17', 1)], now)).toEqual({ date: '2024-03-17', days: 3 });
    expect(daysAgoText(0)).toBe('امروز');
    expect(daysAgoText(12)).toBe('۱۲ روز پیش');
  });

  test('the trend without rows is the current month alone at zero, in the middle', () => {
    expect(sixMonthTrend([], new Date(2024, 2, 25))).toEqual([
      { label: 'فروردین ۱۴۰۳', debit: 0, credit: 0, x: 50, debitY: 96, creditY: 96 },
    ]);
  });

  test('the trend keeps the last six months, leaves out neutral rows and scales to the largest value', () => {
    const rows = [
      // Mehr 1402 to Ordibehesht 1403: seven months, the oldest of which falls off.
      txRow({ row_key: 'doc-0', transaction_date: '2023-10-01', amount: 5000 }),
      txRow({ row_key: 'doc-1', transaction_date: '2023-11-01', amount: 1000 }),
      txRow({ row_key: 'doc-2', transaction_date: '2023-12-25', amount: 100 }),
      debtRow(3, '2024-01-25', 400),
      txRow({ row_key: 'cheque-recv-4', source: 'cheque_received', transaction_date: '2024-02-25', amount: 7000, flow: 'neutral' }),
      txRow({ row_key: 'doc-5', transaction_date: '2024-02-25', amount: 200 }),
      txRow({ row_key: 'doc-6', transaction_date: '2024-03-25', amount: 50 }),
      txRow({ row_key: 'doc-7', transaction_date: '2024-04-25', amount: -100 }),
    ];
    const points = sixMonthTrend(rows, new Date(2024, 4, 1));
    expect(points.map((p) => [p.label, p.debit, p.credit])).toEqual([
      ['آبان ۱۴۰۲', 1000, 0],
      ['دی ۱۴۰۲', 100, 0],
      ['بهمن ۱۴۰۲', 0, 400],
      ['اسفند ۱۴۰۲', 200, 0],
      ['فروردین ۱۴۰۳', 50, 0],
      ['اردیبهشت ۱۴۰۳', -100, 0],
    ]);
    const near = (values: number[], expected: number[]) => values.forEach((v, i) => expect(v).toBeCloseTo(expected[i], 6));
    near(points.map((p) => p.x), [2, 21.2, 40.4, 59.6, 78.8, 98]);
    near(points.map((p) => p.debitY), [8, 87.2, 96, 78.4, 91.6, 96]);
    expect(points[2].creditY).toBeCloseTo(60.8, 6);
  });
});

test('one payment over several rows: the id shared by more than one row, with their count and sum', () => {
  const rows = [
    paymentRow(40, '2024-01-01', 1000, 100),
    txRow({ row_key: 'manual-41', source: 'manual', amount: 300, manual_payment_id: 40 }),
    paymentRow(42, '2024-01-01', 50, 50),
  ];
  expect([...splitPayments(rows)]).toEqual([[40, { count: 2, total: 1300 }]]);
});

test("a payment to the contact and the credit it left: the payment's own amount, the credit inside it", () => {
  const rows = [
    txRow({ row_key: 'manual-50', source: 'manual', amount: 400, manual_payment_id: 50, manual_payment_type: 'pay_to_customer' }),
    txRow({ row_key: 'manual-51', source: 'manual', amount: 100, manual_payment_id: 50, manual_payment_type: 'receive_from_customer' }),
  ];
  expect([...splitPayments(rows)]).toEqual([[50, { count: 2, total: 400 }]]);
});

test.each([
  [{ city: 'کرج' }, 'شهرستان: کرج'],
  [{ province: 'البرز', city: ' ', address_detail: 'خیابان ۱', postal_code: '123' }, 'استان: البرز — خیابان ۱ — کد پستی: 123'],
  [{}, ''],
])('the address line of %j', (contact, line) => {
  expect(contactAddressLine(contact)).toBe(line);
});
