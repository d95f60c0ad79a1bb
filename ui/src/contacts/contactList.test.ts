import { contactMatches, moneyFiguresOf, readPageSize, sumFigures, tagFilterOptions, PAGE_SIZE_KEY } from './contactList';
import { contactAddressLine } from './contactFields';
import { tagNamesOf } from './tagNames';
import type { ContactRow } from './contactsStore';

const ali: ContactRow = {
  id: 1, name: 'Ali Rezaei', phone_fax: '0912 345', phones: ['0912 345', '0935 0912'], national_id: '00123',
  economic_number: '777', city: 'کرج', tags: ['vip', 'عمده'],
};
const sara: ContactRow = { id: 2, name: 'سارا', phone_fax: null, phones: ['021 0912'], tags: ['خرده'] };
const kazem: ContactRow = { id: 3, name: 'كاظم يزدي', phone_fax: '۰۹۱۷۲۲۲۳۳۳۳', tags: ['مشتري'] };

test('a search typed on a Persian keyboard finds what an Arabic keyboard stored, and back', () => {
  for (const search of ['کاظم یزدی', 'كاظم', '0917', '۰۹۱۷', 'مشتری']) expect(contactMatches(kazem, search, []), search).toBe(true);
  expect(contactMatches({ ...kazem, name: 'کاظم یزدی' }, 'كاظم يزدي', [])).toBe(true);
});

test('search and tag filter', () => {
  const cases: Array<[string, string[], boolean, boolean]> = [
    ['', [], true, true],
    ['ali', [], true, false],
    ['VIP', [], true, false], // tag names compared lower-cased
    ['0912', [], true, false], // only the main phone, not the other slots
    ['کرج', [], true, false], // the address line
    ['شهرستان', [], true, false],
    ['00123', [], true, false],
    ['777', [], true, false],
    ['', ['خرده', 'vip'], true, true], // either chosen tag
    ['', ['عمده'], true, false],
    ['ali', ['خرده'], false, false],
    // Persian and Arabic keyboards: digits of either script, the Arabic yeh and kaf.
    ['۰۹۱۲', [], true, false],
    ['٠٠١٢٣', [], true, false],
    ['كرج', [], true, false],
    ['سارا', [], false, true],
  ];
  for (const [search, tags, a, s] of cases) {
    expect([contactMatches(ali, search, tags), contactMatches(sara, search, tags)], `${search} ${tags}`).toEqual([a, s]);
  }
});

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

test('money figures from the net balance, zeros without a summary; the sums over the filtered rows', () => {
  const summaries = {
    1: { net_balance: -3000, manual_payment_total: 400 },
    2: { net_balance: 5000, manual_payment_total: 0 },
  } as never;
  expect(moneyFiguresOf(summaries, 1)).toEqual({ debt: 0, credit: 3000, payment: 400 });
  expect(moneyFiguresOf(summaries, 2)).toEqual({ debt: 5000, credit: 0, payment: 0 });
  expect(moneyFiguresOf(summaries, 9)).toEqual({ debt: 0, credit: 0, payment: 0 });
  expect(sumFigures([ali, sara, { id: 9, name: 'x' }], summaries)).toEqual({ debt: 5000, credit: 3000, payment: 400 });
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
