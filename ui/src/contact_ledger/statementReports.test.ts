import { previewTitle, printedStatus, reportFileName, sanitizeReport, statementHtml, type ReportKey } from './statementReports';
import { creditRow, debtRow, ledgerSummary, paymentRow, txRow } from './testRows';
import { plain, squeezed } from '../test/text';

const format = { currencyLabel: 'تومان', precision: 0 as const };
const now = new Date(2024, 2, 25, 9, 30, 0);

const rows = [
  debtRow(2, '2024-01-10', 900, 'وام'),
  paymentRow(9, '2024-02-01', 1000, 200),
  paymentRow(8, '2024-01-20', 300, 300, 'cancelled'),
  txRow({ row_key: 'cheque-recv-1', source: 'cheque_received', transaction_date: '2024-02-03', amount: 70, flow: 'neutral', status: 'bounced', payment_method: 'cheque' }),
];

const parse = (html: string) => new DOMParser().parseFromString(html, 'text/html');
const build = (key: ReportKey, extra: Partial<Parameters<typeof statementHtml>[2]> = {}) =>
  parse(statementHtml(key, key === 'summary' ? 'portrait' : 'landscape', { contact: ledgerSummary().contact, contactId: 7, summary: ledgerSummary({ total_paid: 1000, total_receivable: 100, net_balance: 100 }), rows, format, now, ...extra }));
const cells = (doc: Document, selector: string) =>
  [...doc.querySelectorAll<HTMLTableRowElement>(selector)].map((tr) => [...tr.cells].map((td) => squeezed(td.textContent)));

test('the full report lists every row oldest first with its method, status and running balance, then the totals', () => {
  const doc = build('full');
  expect(cells(doc, 'table.ledger thead tr')[0]).toEqual(['ردیف', 'تاریخ', 'نوع', 'شرح', 'بدهکار (تومان)', 'بستانکار (تومان)', 'مانده (تومان)', 'وضعیت']);
  expect(cells(doc, 'table.ledger tbody tr')).toEqual([
    ['۱', '۱۴۰۲/۱۰/۲۰', 'سند بدهی', 'وام', '—', '۹۰۰', '\u200e\u2212۹۰۰', 'فعال (مانده: ۹۰۰)'],
    ['۲', '۱۴۰۲/۱۰/۳۰', 'پرداخت به طرفحساب', 'پرداخت به مشتری (نقد)', '۰', '—', '\u200e\u2212۹۰۰', 'لغو شده (مانده: ۳۰۰)'],
    // The payment by all it paid: the columns' totals below are what the balance moved.
    ['۳', '۱۴۰۲/۱۱/۱۲', 'پرداخت به طرفحساب', 'پرداخت به مشتری (نقد)', '۱٬۰۰۰', '—', '۱۰۰', 'تسویهشده (مانده: ۲۰۰)'],
    ['۴', '۱۴۰۲/۱۱/۱۴', 'عملیات دستی', '(cheque)', '۷۰', '—', '۱۰۰', 'برگشتی'],
  ].map((r) => r.map(plain)));
  expect(cells(doc, 'table.ledger tfoot tr')[0].map(plain)).toEqual(['جمع کل', '۱٬۰۰۰ تومان', '۹۰۰ تومان', '۱۰۰ تومان', 'طرفحساب بدهکار']);
  // The neutral cheque prints under debit, in amber.
  expect(doc.querySelectorAll<HTMLTableRowElement>('table.ledger tbody tr')[3].cells[4].getAttribute('style')).toContain('#d48806');
  expect(doc.title).toBe('گزارش حساب طرف‌حساب: شرکت آلفا');
  expect(doc.documentElement.getAttribute('data-print-layout')).toBe('a4_landscape');
  expect(squeezed(doc.querySelector('.report-top')?.textContent)).toBe(plain('گزارش حساب طرفحساب شرکت آلفا تاریخ گزارش: ۱۴۰۳/۰۱/۰۶ شهرستان: کرج'));
  expect([...doc.querySelectorAll('.report-footer span')].map((s) => plain(s.textContent))).toEqual(['تعداد تراکنشها: ۴', 'تاریخ چاپ: ۱۴۰۳/۰۱/۰۶، ۰۹:۳۰:۰۰']);
});

test.each([
  [{ total_receivable: 2000, total_payable: 0 }, 'بدهی طرف حساب', '۲٬۰۰۰ تومان'],
  [{ total_receivable: 0, total_payable: 500 }, 'طلب طرف حساب', '۵۰۰ تومان'],
  [{ total_receivable: 0, total_payable: 0 }, 'مانده بدهی', '۰ تومان'],
])('the summary box with %j', (figures, label, value) => {
  const doc = build('full', { summary: ledgerSummary({ total_paid: 1000, ...figures }) });
  const items = [...doc.querySelectorAll('.summary-item')].map((i) => [squeezed(i.querySelector('.label')?.textContent), squeezed(i.querySelector('.value')?.textContent)]);
  expect(items.map((i) => i.map(plain))).toEqual([
    ['جمع پرداختها', '۱٬۰۰۰ تومان'],
    [label, value],
    ['تراز نهایی', plain('۱۰۰ تومان طرف‌حساب بدهکار')],
  ]);
});

test('without a summary the box takes its figures from the final balance', () => {
  const doc = build('full', { summary: null });
  const values = [...doc.querySelectorAll('.summary-item')].map((i) => [plain(i.querySelector('.label')?.textContent), squeezed(i.querySelector('.value')?.textContent)]);
  expect(values.slice(0, 2)).toEqual([['جمع پرداختها', '۰ تومان'], ['بدهی طرف حساب', '۱۰۰ تومان']]);
});

test('the compact report leaves out cancelled rows but keeps their place in the balance', () => {
  const doc = build('compact');
  expect(cells(doc, 'table.ledger tbody tr').map((r) => r.map(plain))).toEqual([
    ['۱', '۱۴۰۲/۱۰/۲۰', 'سند #۲ — وام', '—', '۹۰۰', '۹۰۰ بس'],
    ['۲', '۱۴۰۲/۱۱/۱۲', 'پرداخت #۹ — پرداخت به مشتری', '۱٬۰۰۰', '—', '۱۰۰ بد'],
    ['۳', '۱۴۰۲/۱۱/۱۴', 'عملیات دستی', '۷۰', '—', '۱۰۰ بد'],
  ]);
  expect(doc.querySelector('table.ledger tbody b')?.textContent).toBe('سند #۲');
  expect(cells(doc, 'table.ledger tfoot tr')[0].map(plain)).toEqual(['جمع کل', '۱٬۰۰۰ تومان', '۹۰۰ تومان', plain('۱۰۰ تومان — طرف‌حساب بدهکار')]);
  expect(squeezed(doc.querySelector('.report-footer')?.textContent)).toContain(plain('تعداد تراکنش‌ها: ۳'));
  expect(doc.title).toBe('گزارش نیمه‌خلاصه حساب طرف‌حساب: شرکت آلفا');
});

test('the summary report groups by Jalali month and by type', () => {
  const doc = build('summary');
  const [monthly, byType] = [...doc.querySelectorAll('table')];
  expect(cells(doc, 'table.ledger tbody tr').map((r) => r.map(plain))).toEqual([
    ['دی ۱۴۰۲', '۲', '—', '۹۰۰', '\u200e\u2212۹۰۰'],
    ['بهمن ۱۴۰۲', '۲', '۱٬۰۰۰', '—', '۱۰۰'],
  ]);
  expect(monthly.classList.contains('ledger')).toBe(true);
  expect([...byType.querySelectorAll<HTMLTableRowElement>('tbody tr')].map((tr) => [...tr.cells].map((td) => plain(td.textContent)))).toEqual([
    ['پرداخت به طرفحساب', '۲', '۱٬۰۰۰', '—'],
    ['سند بدهی', '۱', '—', '۹۰۰'],
    ['عملیات دستی', '۱', '—', '—'],
  ]);
  expect([...doc.querySelectorAll('h2')].map((h) => h.textContent)).toEqual(['خلاصه ماهانه', 'خلاصه بر اساس نوع تراکنش']);
  expect(doc.documentElement.getAttribute('data-print-layout')).toBe('a4_portrait');
});

test.each(['full', 'compact', 'summary'] as const)('the %s report of a contact without rows', (key) => {
  const doc = build(key, { rows: [] });
  expect(doc.querySelector('table.ledger tbody td')?.textContent).toBe('تراکنشی ثبت نشده');
  expect(squeezed(doc.querySelector('.report-footer')?.textContent)).toContain(plain('تعداد تراکنش‌ها: ۰'));
});

test('texts from the book stay text, and the page keeps nothing that runs', () => {
  const hostile = '<img src=x onerror="alert(1)"><script>alert(2)</script>';
  const doc = build('full', {
    contact: { id: 7, name: hostile, city: hostile },
    rows: [txRow({ row_key: 'doc-1', title: hostile, status: hostile, payment_method: hostile })],
  });
  expect(doc.querySelector('img, script')).toBeNull();
  expect(doc.querySelector('h1 + .contact')?.textContent).toBe(hostile);
  expect(doc.querySelector<HTMLTableRowElement>('table.ledger tbody tr')?.cells[3].textContent).toContain(hostile);
  // What the escaping might miss, the sanitiser takes out of the finished page.
  const cleaned = parse(sanitizeReport('<!DOCTYPE html><html dir="rtl" data-print-layout="a4_portrait"><head><title>t</title><style>td{}</style></head><body><p onclick="x()">a</p><img src=x onerror=alert(1)><script>1</script></body></html>'));
  expect(cleaned.querySelector('script')).toBeNull();
  expect(cleaned.querySelector('img')?.getAttribute('onerror')).toBeNull();
  expect(cleaned.querySelector('p')?.getAttribute('onclick')).toBeNull();
  expect(cleaned.documentElement.getAttribute('data-print-layout')).toBe('a4_portrait');
  expect(cleaned.querySelector('style')?.textContent).toBe('td{}');
});

test.each([
  ['cashed', 'نقد شده'],
  ['active (مانده: 10000)', 'فعال (مانده: ۱۰٬۰۰۰)'],
  [' transferred (واگذار به بانک)', 'واگذار شده (واگذار به بانک)'],
  ['returned', 'returned'],
])('printed status %j', (status, label) => {
  expect(printedStatus(status)).toBe(label);
});

test('every report keeps 8 mm margins: the page box when printed, the page itself in the preview and the PDF', () => {
  for (const key of ['full', 'compact', 'summary'] as const) {
    const style = build(key).querySelector('style')!.textContent!;
    expect(style).toMatch(/@page \{ size: A4 (landscape|portrait); margin: 8mm; \}/);
    expect(style).toMatch(/body \{[^}]*padding: 8mm;/);
    expect(style).toContain('@media print { body { padding: 0; } }');
  }
});

test('a payment shows inside its line the invoices it paid and the credit it left; the credit\'s own line shows no amount', () => {
  const doc = build('full', {
    rows: [
      { ...paymentRow(9, '2024-02-01', 1000, 0, 'settled', 400), allocations: [{ document_id: 5, invoice_number: 'P-5', amount: 600 }], credit_portion: 400 },
      creditRow(10, 9, '2024-02-01', 400, 400),
    ],
  });
  expect(cells(doc, 'table.ledger tbody tr').map((r) => r.map(plain))).toEqual([
    ['۱', '۱۴۰۲/۱۱/۱۲', 'اعتبار مازاد', plain('اعتبار مازاد پرداختی (طلب از طرف‌حساب) (نقد)اعتبار مازاد: ۴۰۰'), '—', '—', '۰', 'فعال (مانده: ۴۰۰)'],
    ['۲', '۱۴۰۲/۱۱/۱۲', 'پرداخت به طرفحساب', 'پرداخت به مشتری (نقد)فاکتور P-5: ۶۰۰ · اعتبار مازاد: ۴۰۰', '۱٬۰۰۰', '—', '۱٬۰۰۰', 'تسویهشده (مانده: ۰)'],
  ].map((r) => r.map(plain)));
  expect(cells(doc, 'table.ledger tfoot tr')[0].map(plain).slice(1, 4)).toEqual(['۱٬۰۰۰ تومان', '۰ تومان', '۱٬۰۰۰ تومان']);
});

test('the preview title and the PDF name', () => {
  expect(plain(previewTitle('compact'))).toBe('پیشنمایش گزارش خلاصه حساب طرفحساب');
  expect(reportFileName('summary', 'شرکت: آلفا', 7)).toBe('contact-ledger-summary-شرکت- آلفا.pdf');
  expect(reportFileName('full', '', 7)).toBe('contact-ledger-full-7.pdf');
});
