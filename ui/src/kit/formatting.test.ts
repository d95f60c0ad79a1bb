// @vitest-environment node
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { toPersianDigits, toLatinDigits, formatNumber, formatMoney, normalizePhone, parseAmountInput, searchKey, fieldsMatch,
  amountDigits, expenseStatusLabel, incomeStatusLabel, paymentMethodLabel, wholeAmount } from './persian';
import { formatJalaliDate, toIsoDate, formatDateTime, daysFromToday, todayLongJalali, normalizeDateText, looksGregorian } from './dates';
import { gregorianToJalali, jalaliToGregorian, jalaliMonthLength, isJalaliLeapYear } from './jalali';
import { toPickerDate, fromPickerDate, withJalaliMonth } from './pickerDates';

const LRM_MINUS = '\u200e\u2212';

describe('digits', () => {
  test.each([
    [1403, '۱۴۰۳'],
    [null, ''],
    [undefined, ''],
    ['EXP-000012', 'EXP-۰۰۰۰۱۲'],
    ['\u0661\u0662 3', '\u0661\u0662 ۳'], // Arabic-Indic digits are left alone
  ])('toPersianDigits(%j) = %j', (input, expected) => {
    expect(toPersianDigits(input)).toBe(expected);
  });

  test.each([
    ['۱۴۰۳/۰۵/۰۱', '1403/05/01'],
    ['abc ۹', 'abc 9'],
    ['\u0661\u0662\u0660', '120'], // Arabic-Indic digits, as Arabic keyboards type them
  ])('toLatinDigits(%j) = %j', (input, expected) => {
    expect(toLatinDigits(input)).toBe(expected);
  });

  test('an amount typed with either script of digits reads as its Latin digits', () => {
    expect(amountDigits('\u0661\u066c\u0662\u0665\u0660')).toBe('1250');
    expect(parseAmountInput('۱٬۲۵۰')).toBe(1250);
    expect(parseAmountInput('\u0661\u0662')).toBe(12);
  });

  test.each([
    ['كاظم يزدي', 'کاظم یزدی'], // Arabic kaf and yeh
    ['مصطفى', 'مصطفی'], // alef maksura
    ['ABC ۰۹۱۲ \u0660\u0669', 'abc 0912 09'],
    ['شرکت‌ها', 'شرکتها'],
    // Grouping marks of amounts: the Persian one anywhere, the Latin comma only between digits.
    ['۳۰۰٬۰۰۰', '300000'],
    ['1,250,000 و ۲٬', '1250000 و 2'],
    ['\u0663,\u0660\u0660\u0660', '3000'],
    ['الف، ب, ج 12, 3', 'الف، ب, ج 12, 3'],
    [null, ''],
  ])('searchKey(%j) = %j', (input, expected) => {
    expect(searchKey(input)).toBe(expected);
  });

  test.each([
    [['09121234567'], '۰۹۱۲', true],
    [['۰۹۱۲۱۲۳۴۵۶۷'], '0912', true],
    [['كاظم يزدي'], 'کاظم یزدی', true],
    [['کاظم یزدی'], 'كاظم يزدي', true],
    [['کاظم یزدی'], 'کاظم رضایی', false],
    [['شرکت تأمین کالا'], 'تامین', true],
    [['تامین'], 'تأمین', true],
  ])('fieldsMatch(%j, %j) = %j', (fields, query, expected) => {
    expect(fieldsMatch(fields, query)).toBe(expected);
  });

  // The book's search_key is held to the same table (tests/cashflow_page_test.cpp).
  const shared = JSON.parse(readFileSync(resolve(__dirname, '../../../tests/data/search_keys.json'), 'utf8')) as {
    keys: Array<[string, string, string]>;
  };
  test.each(shared.keys)('searchKey(%j) = %j as the book makes it: %s', (text, key) => {
    expect(searchKey(text)).toBe(key);
  });
});

describe('calendar conversion', () => {
  test.each([
    [[2024, 7, 22], [1403, 5, 1]],
    [[2025, 3, 21], [1404, 1, 1]],
    [[2025, 3, 20], [1403, 12, 30]], // Esfand 1403 has 30 days
    [[2024, 3, 19], [1402, 12, 29]],
    [[2024, 3, 20], [1403, 1, 1]],
    [[2021, 3, 20], [1399, 12, 30]],
    [[2000, 2, 29], [1378, 12, 10]],
    [[2024, 1, 5], [1402, 10, 15]],
  ])('Gregorian %j is Jalali %j and back', (g, j) => {
    expect(gregorianToJalali(g[0], g[1], g[2])).toEqual({ year: j[0], month: j[1], day: j[2] });
    expect(jalaliToGregorian(j[0], j[1], j[2])).toEqual({ year: g[0], month: g[1], day: g[2] });
  });

  test.each([
    [1399, true], [1400, false], [1402, false], [1403, true], [1404, false], [1408, true],
  ])('Jalali year %i leap: %s', (year, leap) => {
    expect(isJalaliLeapYear(year)).toBe(leap);
    expect(jalaliMonthLength(year, 12)).toBe(leap ? 30 : 29);
  });

  test('every day from 1300 to 1500 follows the one before and converts back', () => {
    let prev = gregorianToJalali(1921, 3, 21);
    expect(prev).toEqual({ year: 1300, month: 1, day: 1 });
    const wrong: string[] = [];
    for (let i = 1; i < 200 * 366; i += 1) {
      const d = new Date(1921, 2, 21 + i);
      const [gy, gm, gd] = [d.getFullYear(), d.getMonth() + 1, d.getDate()];
      const j = gregorianToJalali(gy, gm, gd);
      const last = prev.day === jalaliMonthLength(prev.year, prev.month);
      const ey = last && prev.month === 12 ? prev.year + 1 : prev.year;
      const em = last ? (prev.month % 12) + 1 : prev.month;
      const ed = last ? 1 : prev.day + 1;
      const back = jalaliToGregorian(j.year, j.month, j.day);
      if (j.year !== ey || j.month !== em || j.day !== ed || back.year !== gy || back.month !== gm || back.day !== gd) {
        wrong.push(`${gy}-${gm}-${gd}`);
      }
      prev = j;
    }
    expect(wrong).toEqual([]);
  });
});

describe('formatJalaliDate', () => {
  test.each([
    ['2024-07-22', '۱۴۰۳/۰۵/۰۱'],
    ['۱۴۰۳/۵/۱', '۱۴۰۳/۰۵/۰۱'],
    ['1403-05-01', '۱۴۰۳/۰۵/۰۱'], // 1403 is below 1700: read as Jalali
    ['2024-07-22 10:00:00', '۱۴۰۳/۰۵/۰۱'],
    ['2024-07-22T10:00:00', '۱۴۰۳/۰۵/۰۱'],
    ['2025.3.21', '۱۴۰۴/۰۱/۰۱'],
    ['1403/12/30', '۱۴۰۳/۱۲/۳۰'],
    ['1402/12/30', ''], // 1402 is not a leap year
    ['2024-13-45', ''],
    ['not a date', ''],
    ['', ''],
    [null, ''],
  ])('%j shows as %j', (input, expected) => {
    expect(formatJalaliDate(input)).toBe(expected);
  });

  test('pattern tokens', () => {
    expect(formatJalaliDate('2024-07-22', 'jYYYY jMMMM jD dddd')).toBe('۱۴۰۳ مرداد ۱ دوشنبه');
    expect(todayLongJalali(new Date(2025, 2, 21))).toBe('جمعه ۱ فروردین ۱۴۰۴');
  });
});

describe('toIsoDate', () => {
  test.each([
    ['۱۴۰۴/۰۱/۰۱', '2025-03-21'],
    ['2025.3.21', '2025-03-21'],
    ['1403/12/30', '2025-03-20'],
    ['1399/12/30', '2021-03-20'],
    ['2024-07-22', '2024-07-22'],
    ['2024/7/22', '2024-07-22'],
    ['1403/13/01', ''],
    ['1402/12/30', ''], // no 30 Esfand in 1402, and never the Gregorian year 1402
    ['2024-02-29', '2024-02-29'],
    ['2024-02-30', ''], // a Gregorian year is never read as a Jalali one (it would be 2645-05-20)
    ['2024/13/01', ''],
    ['hello', ''],
    ['', ''],
  ])('%j is stored as %j', (input, expected) => {
    expect(toIsoDate(input)).toBe(expected);
  });

  test('calendar choice follows the year window', () => {
    expect(normalizeDateText(' ۱۴۰۳-۰۵.۰۱ ')).toBe('1403/05/01');
    expect(looksGregorian('1699-01-01', '1699/01/01')).toBe(false);
    expect(looksGregorian('1700-01-01', '1700/01/01')).toBe(true);
    expect(looksGregorian('2200-01-01', '')).toBe(true);
    expect(looksGregorian('2201-01-01', '')).toBe(false);
  });
});

describe('other date texts', () => {
  test('formatDateTime', () => {
    expect(formatDateTime(new Date(2024, 0, 5, 13, 4, 5))).toBe('۱۴۰۲/۱۰/۱۵، ۱۳:۰۴:۰۵');
    expect(formatDateTime('')).toBe('-');
  });

  test.each([
    ['2024-07-25', 2], // 2.5 days, truncated
    ['2024-07-21', -1],
    ['2024-07-22', 0],
    ['', null],
    ['garbage', null],
  ])('daysFromToday(%j) at noon of 2024-07-22 = %j', (value, expected) => {
    expect(daysFromToday(value, new Date(2024, 6, 22, 12, 0, 0))).toBe(expected);
  });

  test('picker dates round-trip through the Jalali text', () => {
    const picked = toPickerDate('2024-07-22')!;
    expect(fromPickerDate(picked)).toBe('۱۴۰۳/۰۵/۰۱');
    expect(fromPickerDate(toPickerDate('2024-01-05'))).toBe('۱۴۰۲/۱۰/۱۵');
    expect(fromPickerDate(withJalaliMonth(toPickerDate('1403/06/31')!, 1403, 6))).toBe('۱۴۰۳/۰۷/۳۰');
    expect(fromPickerDate(withJalaliMonth(toPickerDate('1403/12/30')!, 1404, 11))).toBe('۱۴۰۴/۱۲/۲۹');
    expect(toIsoDate(fromPickerDate(toPickerDate('۱۴۰۳/۱۲/۳۰')))).toBe('2025-03-20');
    expect(toPickerDate('1403/13/01')).toBeNull();
    expect(toPickerDate('')).toBeNull();
    expect(fromPickerDate('2024-07-22')).toBeNull();
  });
});

describe('numbers and amounts', () => {
  test.each([
    [1234567, undefined, '۱٬۲۳۴٬۵۶۷'],
    [2.5, undefined, '۲٫۵'],
    [2.0000000001, undefined, '۲'],
    [1.236, undefined, '۱٫۲۴'],
    [-1500, undefined, `${LRM_MINUS}۱٬۵۰۰`],
    [-0.001, undefined, '۰'], // rounds to zero: no sign
    [0, undefined, '۰'],
    [1.5, 0, '۲'],
    [1.25, 3, '۱٫۲۵'],
    ['abc', undefined, '-'],
    [null, undefined, '-'],
    [undefined, undefined, '-'],
    [NaN, undefined, '-'],
    [9007199254740991, undefined, '۹٬۰۰۷٬۱۹۹٬۲۵۴٬۷۴۰٬۹۹۱'],
    // Halves of the decimal value round away from zero, whatever its nearest binary double is.
    [2.675, undefined, '۲٫۶۸'],
    [1.005, undefined, '۱٫۰۱'],
    [-2.675, 2, `${LRM_MINUS}۲٫۶۸`],
    [1.45, 1, '۱٫۵'],
    [0.5, 0, '۱'],
    [-0.5, 0, `${LRM_MINUS}۱`],
    [2.5, 0, '۳'],
    [9.995, 2, '۱۰'],
    [999.9996, 3, '۱٬۰۰۰'],
    [1.0049, 2, '۱'],
    [1e-7, 8, '۰٫۰۰۰۰۰۰۱'],
    [1e21, undefined, '۱٬۰۰۰٬۰۰۰٬۰۰۰٬۰۰۰٬۰۰۰٬۰۰۰٬۰۰۰'],
  ])('formatNumber(%j, %j) = %j', (value, decimals, expected) => {
    expect(formatNumber(value, decimals)).toBe(expected);
  });

  test.each([
    [1500000, {}, '۱٬۵۰۰٬۰۰۰ تومان'],
    [12.5, { precision: 2, currencyLabel: 'ریال' }, '۱۲٫۵۰ ریال'],
    [12.5, { precision: 0, currencyLabel: '' }, '۱۳'],
    [-2500, { currencyLabel: 'تومان' }, `${LRM_MINUS}۲٬۵۰۰ تومان`],
    [-12.345, { precision: 2, currencyLabel: '' }, `${LRM_MINUS}۱۲٫۳۵`],
    [2.675, { precision: 2, currencyLabel: '' }, '۲٫۶۸'],
    [1.005, { precision: 2, currencyLabel: '' }, '۱٫۰۱'],
    [null, {}, '\u2014'],
    ['x', {}, '\u2014'],
    [9007199254740991, { currencyLabel: '' }, '۹٬۰۰۷٬۱۹۹٬۲۵۴٬۷۴۰٬۹۹۱'],
    // Beyond the largest exact whole number the figure the page holds is rounded: it says so instead.
    [9007199254740991 + 5000, {}, 'بیش از حد قابل نمایش'],
    [-(9007199254740991 + 5000), { currencyLabel: '' }, 'بیش از حد قابل نمایش'],
    [9223372036854775807, {}, 'بیش از حد قابل نمایش'],
  ])('formatMoney(%j, %j) = %j', (value, options, expected) => {
    expect(formatMoney(value, options)).toBe(expected);
  });

  test.each([
    ['912 345 6789', '09123456789'],
    ['0912-345-6789', '09123456789'],
    ['  ۰۹۱۲۳۴۵۶۷۸۹ ', '۰۹۱۲۳۴۵۶۷۸۹'],
    ['', ''],
    [null, ''],
    ['+98 912', '98912'],
  ])('normalizePhone(%j) = %j', (value, expected) => {
    expect(normalizePhone(value)).toBe(expected);
  });

  test.each([
    ['۱٬۵۰۰٬۰۰۰', 1500000],
    ['1,500', 1500],
    [' -25 ', -25],
    ['12.5', null],
    ['', null],
    ['99999999999999999', null], // beyond exact whole numbers
  ])('parseAmountInput(%j) = %j', (text, expected) => {
    expect(parseAmountInput(text)).toBe(expected);
  });
});

describe('labels of stored codes', () => {
  test.each([
    [expenseStatusLabel, 'pending', 'در انتظار پرداخت'],
    [expenseStatusLabel, '', 'پرداخت شده'],
    [incomeStatusLabel, 'received', 'دریافت شده'],
    [incomeStatusLabel, null, 'دریافت شده'],
    [paymentMethodLabel, 'transfer', 'واریز بانکی'],
    [paymentMethodLabel, 'bank_transfer', 'واریز بانکی'],
    [paymentMethodLabel, 'card_to_card', 'کارت به کارت'],
    [paymentMethodLabel, 'credit', 'اعتباری'],
    [paymentMethodLabel, 'bitcoin', 'bitcoin'],
    [paymentMethodLabel, '', 'نقد'],
  ])('%#: %j', (fn, code, expected) => {
    expect(fn(code)).toBe(expected);
  });
});

test.each([
  [null, 0], [undefined, 0], ['', 0], [250_000, 250_000], [1500.6, 1501], ['2000', 2000], ['abc', 0],
])('amount %j is sent as the whole number %j', (value, expected) => {
  expect(wholeAmount(value)).toBe(expected);
});
