// @vitest-environment node
import { CashflowListReport, ExpensePaymentVoucher, numberToPersianWords, voucherFileName } from './documents';
import type { Category, Expense } from './cashflowStore';
import { plain } from '../test/text';
import { offContract } from '../test/offContract';

test.each([
  [0, 'صفر'],
  [-0.5, 'صفر'],
  ['abc', 'صفر'],
  [7, 'هفت'],
  [10, 'ده'],
  [13, 'سیزده'],
  [19, 'نوزده'],
  [21, 'بیست و یک'],
  [110, 'صد و ده'],
  [999, 'نهصد و نود و نه'],
  [1000, 'یک هزار'],
  [1001, 'یک هزار و یک'],
  [12500.75, 'دوازده هزار و پانصد'],
  [1_250_000, 'یک میلیون و دویست و پنجاه هزار'],
  [1_000_001, 'یک میلیون و یک'],
  [3_000_000_000, 'سه میلیارد'],
  [2_015_000_300, 'دو میلیارد و پانزده میلیون و سیصد'],
  [-350_000, 'منفی سیصد و پنجاه هزار'],
  [1e12, 'یک هزار میلیارد'],
])('%s in words', (value, words) => {
  expect(numberToPersianWords(value)).toBe(words);
});

const cats: Category[] = [
  { id: 1, name: 'ایاب و ذهاب', description: null, parent_id: null, parent_name: null, sort_order: 0, is_active: true },
  { id: 2, name: 'پیک', description: null, parent_id: 1, parent_name: 'ایاب و ذهاب', sort_order: 0, is_active: true },
  { id: 3, name: 'سایر', description: null, parent_id: null, parent_name: null, sort_order: 1, is_active: true },
];

const expense = (over: Partial<Expense> = {}): Expense => ({
  id: 1, expense_number: 'EXP-000012', expense_date: '2024-03-20', category_id: 2, category_name: 'پیک',
  amount: 150000, total_amount: 150000, description: null, payment_method: 'cash', payment_status: 'paid',
  supplier_name: null, supplier_phone: null, supplier_address: null, receipt_number: null, reference_number: null, notes: null,
  tax_amount: 0, created_at: '2024-03-20 09:30:00', imprest_period_id: 99, account_id: null, ...over,
});

test('the voucher spells the amount, fills blanks with dotted lines, prints unknown methods as stored and escapes record text', () => {
  const html = ExpensePaymentVoucher({ expense: expense({ payment_method: 'credit', notes: '<img src=x onerror=alert(1)>' }), categoryLabel: 'ایاب و ذهاب / پیک', storeName: 'A & "B"' });
  expect(html).toContain('data-print-layout="a5_portrait"');
  expect(html).toContain('size: A5 portrait; margin: 8mm');
  expect(html).toContain('صد و پنجاه هزار');
  expect(html).toContain('۱۵۰٬۰۰۰');
  expect(html.match(/class="fill"/g)).toHaveLength(3);
  expect(html).toMatch(/<th>شرح<\/th><td>—<\/td>/);
  expect(html).toMatch(/<th>روش پرداخت<\/th><td>credit<\/td>/);
  expect(html).toContain('A &amp; &quot;B&quot;');
  expect(html).not.toContain('<img');
  expect(html).toContain('&lt;img src=x onerror=alert(1)&gt;');
});

test('the list report shows the filters, count, total, empty row and period column', () => {
  const filters = { dateFrom: '2024-03-01', dateTo: null, categoryId: 1 as const, paymentMethod: 'cash', paymentStatus: 'pending', searchText: '<b>' };
  const empty = plain(CashflowListReport({ kind: 'expense', rows: [], categories: cats, periods: [], filters }));
  expect(empty).toContain('با این فیلترها سندی یافت نشد.');
  expect(empty).toContain(plain('ایاب و ذهاب (با همهٔ زیرسرفصل‌ها)'));
  expect(empty).toContain('از ۱۴۰۲/۱۲/۱۱');
  expect(empty).toContain('<span class="label">روش پرداخت</span><span class="value">نقد</span>');
  expect(empty).toContain('<span class="value">در انتظار پرداخت</span>');
  expect(empty).toContain('&lt;b&gt;');
  expect(empty).toMatch(/تعداد اسناد<\/div><div class="value">۰</);

  const html = plain(CashflowListReport({
    kind: 'income',
    rows: [expense({ total_amount: 2000 }), expense({ id: 2, amount: 500, total_amount: offContract(undefined), imprest_period_id: 5 })],
    categories: cats,
    periods: [{ id: 5, title: 'دوره فروردین' }],
    filters: { ...filters, categoryId: 3, paymentMethod: 'all', paymentStatus: 'all', searchText: '' },
  }));
  expect(html).toContain('<span class="value">سایر</span>');
  expect(html).not.toContain('زیرسرفصلها)');
  expect(html).toContain('<th>پرداختکننده</th>');
  expect(html).toContain('دوره فروردین');
  expect(html).toContain('<td colspan="9">جمع کل</td><td class="amount">۲٬۵۰۰</td>');
  expect(html.match(/<td>—<\/td>/g)?.length).toBeGreaterThan(0);
});

test.each([
  ['EXP-000012', 'EXP-000012.pdf'],
  ['a/b:c*?"<>|', 'a-b-c------.pdf'],
  ['', 'expense-voucher.pdf'],
  [null, 'expense-voucher.pdf'],
  ['  ', 'expense-voucher.pdf'],
])('voucher file name of %j', (number, name) => {
  expect(voucherFileName(number)).toBe(name);
});
