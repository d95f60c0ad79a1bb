import type { AccountLedgerEntry, FinancialAccount } from './accountsStore';
import { accountLedgerReportHtml } from './ledgerReport';
import { plain } from '../test/text';

const account: FinancialAccount = {
  id: 1, name: '<b>ملت</b> & "شرکت"', account_type: 'bank', initial_balance: 0, balance: 9999, bank_name: 'ملت',
  account_number: null, card_number: null, iban: null, branch_name: null, color: null, is_default: false,
  is_active: true, notes: null, created_at: '',
};

function entry(id: number, entry_date: string, amount: number, description: string | null = null): AccountLedgerEntry {
  return {
    id, account_id: 1, entry_date, amount, direction: 'in', source_type: 'income', source_id: id, counterparty_account_id: null,
    counterparty_account_name: null, description, created_at: '', linked_invoice_numbers: null,
  };
}

function parse(html: string) {
  return new DOMParser().parseFromString(html, 'text/html');
}

test('the printed ledger runs in date order, marks zero with a dash and ends with the stored balance', () => {
  const doc = parse(accountLedgerReportHtml(account, [entry(3, '2024-02-01', -200), entry(1, '2024-03-01', 0), entry(2, '2024-01-01', 1000)],
    { currencyLabel: 'تومان', precision: 0 }, new Date(2024, 0, 1, 10, 0, 0)));
  const rows = [...doc.querySelectorAll<HTMLTableRowElement>('table.ledger tbody tr')].map((tr) => [...tr.cells].map((td) => td.textContent));
  expect(rows.map((r) => [r[0], r[3], r[4]])).toEqual([
    ['۱', '+۱٬۰۰۰', '۱٬۰۰۰'],
    ['۲', '\u2212۲۰۰', '۸۰۰'],
    ['۳', '—', '۸۰۰'],
  ]);
  expect(rows[0][6]).toBe('—');
  const foot = [...doc.querySelectorAll('table.ledger tfoot td')].map((td) => td.textContent);
  expect(foot).toEqual(['موجودی نهایی', '۹٬۹۹۹', '']);
  expect([...doc.querySelectorAll('thead th')].map((th) => th.textContent)).toEqual(
    ['ردیف', 'تاریخ', 'نوع', 'مبلغ (تومان)', 'مانده (تومان)', 'طرف', 'شرح']);
  expect(doc.documentElement.getAttribute('data-print-layout')).toBe('a4_landscape');
  expect(plain(doc.body.textContent ?? '')).toContain('تاریخ چاپ: ۱۴۰۲/۱۰/۱۱');
});

test('texts from the book stay text: names and descriptions cannot add markup', () => {
  const hostile = '<img src=x onerror=alert(1)>"\'';
  const html = accountLedgerReportHtml({ ...account, name: hostile, bank_name: hostile }, [entry(1, '2024-01-01', 5, hostile)],
    { currencyLabel: '<i>ریال</i>', precision: 2 });
  const doc = parse(html);
  expect(doc.querySelector('img')).toBeNull();
  expect(doc.querySelector('i')).toBeNull();
  expect(doc.querySelector('h1')?.textContent).toBe(`گردش حساب: ${hostile}`);
  expect(doc.title).toBe(`گردش حساب: ${hostile}`);
  expect(doc.querySelector('tbody tr')?.lastElementChild?.textContent).toBe(hostile);
});

test('an empty ledger prints one row across the table', () => {
  const doc = parse(accountLedgerReportHtml({ ...account, account_type: 'cash', bank_name: null }, [], { currencyLabel: 'تومان', precision: 0 }));
  const cells = doc.querySelectorAll('tbody td');
  expect(cells.length).toBe(1);
  expect(cells[0].getAttribute('colspan')).toBe('7');
  expect(cells[0].textContent).toBe('گردشی ثبت نشده');
  expect(doc.querySelector('.meta')?.textContent).toBe('نوع: صندوق');
});
