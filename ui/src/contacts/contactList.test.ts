// @vitest-environment node
import { moneyFiguresOf, readPageSize, tagFilterOptions, PAGE_SIZE_KEY } from './contactList';
import { contactAddressLine } from './contactFields';
import { tagNamesOf } from './tagNames';
import type { ContactRow } from './contactsStore';

const ali: ContactRow = {
  id: 1, name: 'Ali Rezaei', phone_fax: '0912 345', phones: ['0912 345', '0935 0912'], national_id: '00123',
  economic_number: '777', city: 'کرج', tags: ['vip', 'عمده'],
};
const sara: ContactRow = { id: 2, name: 'سارا', phone_fax: null, phones: ['021 0912'], tags: ['خرده'] };

test('tag names from any form, and the filter choices', () => {
  const cases: Array<[unknown, string[]]> = [
    [null, []],
    ['', []],
    ['["a"," b ","a",""]', ['a', 'b']],
    ['[not json', ['[not json']],
    ['الف، ب;ج؛د|ه\r\nو,,', ['الف', 'ب', 'ج', 'د', 'ه', 'و']],
    [[' x', 2, 'x', null], ['x', '2']],
  ];
  for (const [value, names] of cases) expect(tagNamesOf(value), JSON.stringify(value)).toEqual(names);
  expect(tagFilterOptions([{ name: 'عمده' }, { name: 'بنکدار' }], [ali, sara])).toEqual(['بنکدار', 'خرده', 'عمده', 'vip']);
});

test('money figures from the net balance, zeros without a summary', () => {
  expect(moneyFiguresOf({ net_balance: -3000, manual_payment_total: 400 })).toEqual({ debt: 0, credit: 3000, payment: 400 });
  expect(moneyFiguresOf({ net_balance: 5000, manual_payment_total: 0 })).toEqual({ debt: 5000, credit: 0, payment: 0 });
  expect(moneyFiguresOf(null)).toEqual({ debt: 0, credit: 0, payment: 0 });
});

test('the stored page size: 20 by default and in place of the older 10 and 15', () => {
  const cases: Array<[string | null, number, string | null]> = [
    [null, 20, null],
    ['abc', 20, 'abc'],
    ['0', 20, '0'],
    ['15', 20, '20'],
    ['10', 20, '20'],
    ['50', 50, '50'],
  ];
  for (const [stored, size, after] of cases) {
    const data = new Map<string, string>();
    if (stored !== null) data.set(PAGE_SIZE_KEY, stored);
    const storage = { getItem: (k: string) => data.get(k) ?? null, setItem: (k: string, v: string) => void data.set(k, v) };
    expect(readPageSize(storage), String(stored)).toBe(size);
    expect(data.get(PAGE_SIZE_KEY) ?? null, String(stored)).toBe(after);
  }
});

test('the address line joins the parts that are set', () => {
  expect(contactAddressLine({ city: 'کرج' })).toBe('شهرستان: کرج');
  expect(contactAddressLine({})).toBe('');
  expect(contactAddressLine({ province: 'البرز', city: ' ', address_detail: 'خیابان ۱', postal_code: '123' })).toBe(
    'استان: البرز — خیابان ۱ — کد پستی: 123',
  );
});
