import { ImprestPeriodReport, reportMethodLabel, reportStatusLabel } from './imprestPeriodReport';
import type { ImprestPeriod, ImprestPeriodExpense, ImprestPeriodIncome } from './imprestStore';
import { readPrintLayout, printMarginMm } from '../kit/print';
import { squeezed } from '../test/text';

const period: ImprestPeriod = {
  id: 4, period_number: 'IMP-000004', title: 'تنخواه مهر', holder_contact_id: null, holder_name: 'رضا', account_id: 1,
  start_date: '2024-09-22', end_date: null, cap_amount: 0, opening_amount: 1_000_000, status: 'settled',
  settled_at: '2024-10-21', settlement_amount: 700_000, notes: 'بدون کسری', created_at: null,
  spent_amount: 700_000, charged_amount: 500_000, remaining_amount: 800_000, expense_count: 2,
};

const expenses: ImprestPeriodExpense[] = [
  { id: 1, expense_number: 'EXP-000001', expense_date: '2024-09-23', category_name: 'آژانس', amount: 200_000, total_amount: 200_000,
    description: 'رفت و برگشت', supplier_name: null, payment_method: 'cash', payment_status: 'paid' },
  { id: 2, expense_number: 'EXP-000002', expense_date: '2024-09-24', category_name: 'چای', amount: 500_000, total_amount: 500_000,
    description: null, supplier_name: 'فروشگاه', payment_method: 'card', payment_status: 'cancelled' },
];

const incomes: ImprestPeriodIncome[] = [
  { id: 7, income_number: 'INC-000001', income_date: '2024-09-22', category_name: 'واریز نقدی', amount: 500_000, total_amount: 500_000,
    description: 'شارژ اول', payment_method: 'transfer', payment_status: 'received' },
];

function render(overrides: Partial<Parameters<typeof ImprestPeriodReport>[0]> = {}) {
  const html = ImprestPeriodReport({
    period, expenses, incomes, holderName: 'رضا', accountName: 'صندوق', printedAt: new Date(2024, 9, 22, 9, 5, 0), ...overrides,
  });
  return { html, doc: new DOMParser().parseFromString(html, 'text/html') };
}

// The eleven labelled cells of the figures grid, label -> value.
function infoCells(doc: Document): Record<string, string> {
  return Object.fromEntries(Array.from(doc.querySelectorAll('table.info td .label')).map((label) =>
    [squeezed(label.textContent), squeezed(label.nextElementSibling?.textContent)]));
}

test('an A4 landscape right-to-left document with a 10 mm page margin', () => {
  const { html, doc } = render();
  expect(readPrintLayout(html).key).toBe('a4_landscape');
  expect(printMarginMm(html)).toBe(10);
  expect(html).toMatch(/@page\s*\{\s*size: A4 landscape; margin: 10mm;/);
  expect([doc.documentElement.dir, doc.documentElement.lang]).toEqual(['rtl', 'fa']);
  expect(squeezed(doc.querySelector('h1')?.textContent)).toBe('گزارش دوره تنخواه — تنخواه مهر');
  expect(squeezed(doc.querySelector('.subtitle')?.textContent)).toBe('شماره دوره: IMP-۰۰۰۰۰۴');
});

test('the figures grid: sums from the lists, remaining from the period row', () => {
  expect(infoCells(render().doc)).toEqual({
    'تنخواهگردان': 'رضا',
    'حساب منبع': 'صندوق',
    'تاریخ شروع': '۱۴۰۳/۰۷/۰۱',
    'تاریخ پایان': '۱۴۰۳/۰۷/۳۰',
    'وضعیت': 'تسویهشده',
    'مانده اولیه': '۱٬۰۰۰٬۰۰۰ تومان',
    'مجموع شارژ': '۵۰۰٬۰۰۰ تومان',
    'مجموع اسناد هزینه': '۷۰۰٬۰۰۰ تومان',
    'باقیمانده': '۸۰۰٬۰۰۰ تومان',
    'تاریخ تسویه': '۱۴۰۳/۰۷/۳۰',
    'مبلغ تسویه': '۷۰۰٬۰۰۰ تومان',
  });
});

test('the two ledgers list the records with their labels and end with their sums', () => {
  const { doc } = render();
  const rows = (selector: string) =>
    Array.from(doc.querySelectorAll(`${selector} tr`)).map((tr) => Array.from(tr.children).map((td) => squeezed(td.textContent)));
  expect(rows('table.ledger.expenses tbody')).toEqual([
    ['۱', 'EXP-۰۰۰۰۰۱', '۱۴۰۳/۰۷/۰۲', 'آژانس', '—', 'رفت و برگشت', 'نقدی', 'پرداختشده', '۲۰۰٬۰۰۰ تومان'],
    ['۲', 'EXP-۰۰۰۰۰۲', '۱۴۰۳/۰۷/۰۳', 'چای', 'فروشگاه', '—', 'کارت', 'لغوشده', '۵۰۰٬۰۰۰ تومان'],
  ]);
  expect(rows('table.ledger.expenses tfoot')).toEqual([['جمع اسناد هزینه', '۷۰۰٬۰۰۰ تومان']]);
  expect(rows('table.ledger.incomes tbody')).toEqual([
    ['۱', 'INC-۰۰۰۰۰۱', '۱۴۰۳/۰۷/۰۱', 'واریز نقدی', 'شارژ اول', 'انتقال بانکی', 'دریافت شده', '۵۰۰٬۰۰۰ تومان'],
  ]);
  expect(rows('table.ledger.incomes tfoot')).toEqual([['جمع شارژها', '۵۰۰٬۰۰۰ تومان']]);
  expect(Array.from(doc.querySelectorAll('h2')).map((h) => squeezed(h.textContent)))
    .toEqual(['اسناد هزینه (۲ سند)', 'اسناد شارژ تنخواه (۱ سند)']);
  expect(squeezed(doc.querySelector('.notes')?.textContent)).toBe('یادداشت دوره: بدون کسری');
  expect(Array.from(doc.querySelectorAll('.signature')).map((s) => squeezed(s.textContent)))
    .toEqual(['تنخواهگردان', 'تأیید مسئول مالی', 'تأیید مدیریت']);
  expect(squeezed(doc.querySelector('.printed-at')?.textContent)).toBe('تاریخ چاپ: ۱۴۰۳/۰۸/۰۱، ۰۹:۰۵:۰۰');
});

test('a period without records prints both empty rows, zero sums and its own remaining amount', () => {
  const open = { ...period, status: 'open', settled_at: null, settlement_amount: null, end_date: null, remaining_amount: 1_000_000 };
  const { doc } = render({ period: open, expenses: [], incomes: [], accountName: '—' });
  const empty = Array.from(doc.querySelectorAll('td.empty'));
  expect(empty.map((td) => [squeezed(td.textContent), td.getAttribute('colspan')])).toEqual([
    ['سند هزینهای برای این دوره ثبت نشده است.', '9'],
    ['سند شارژی برای این دوره ثبت نشده است.', '8'],
  ]);
  expect(infoCells(doc)).toMatchObject({
    'وضعیت': 'باز', 'حساب منبع': '—', 'تاریخ پایان': '—', 'تاریخ تسویه': '—', 'مبلغ تسویه': '—',
    'مجموع شارژ': '۰ تومان', 'مجموع اسناد هزینه': '۰ تومان', 'باقیمانده': '۱٬۰۰۰٬۰۰۰ تومان',
  });
});

test('record texts and the currency label stay text', () => {
  const hostile = '<img src=x onerror=alert(1)>"';
  const { doc } = render({
    period: { ...period, title: hostile, notes: hostile },
    expenses: [{ ...expenses[0], description: hostile, category_name: hostile, payment_method: hostile }],
    holderName: hostile,
    currencyLabel: '<b>IRR</b>',
  });
  expect(doc.querySelector('img, b:not(.notes b)')).toBeNull();
  expect(doc.title).toBe(`گزارش دوره تنخواه — ${hostile}`);
  expect(doc.querySelector('table.ledger.expenses tbody td.desc')?.textContent).toBe(hostile);
  expect(doc.querySelector('table.ledger.expenses tfoot td.money')?.textContent).toBe('۲۰۰٬۰۰۰ <b>IRR</b>');
});

test.each([
  ['cash', 'نقدی'], ['card', 'کارت'], ['transfer', 'انتقال بانکی'], ['bank_transfer', 'انتقال بانکی'], ['cheque', 'چک'],
  ['other', 'other'], ['toString', 'toString'],
])('payment method %s prints %s', (code, label) => {
  expect(reportMethodLabel(code)).toBe(label);
});

test.each([
  ['paid', 'پرداختشده'], ['received', 'دریافت شده'], ['pending', 'در انتظار'], ['cancelled', 'لغوشده'], ['void', 'void'],
])('status %s prints %s', (code, label) => {
  expect(squeezed(reportStatusLabel(code))).toBe(label);
});

test('amounts follow the currency settings', () => {
  const { doc } = render({ currencyLabel: 'ریال', currencyPrecision: 2 });
  expect(infoCells(doc)['مانده اولیه']).toBe('۱٬۰۰۰٬۰۰۰٫۰۰ ریال');
});
