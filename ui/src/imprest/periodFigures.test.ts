// @vitest-environment node
import dayjs from 'dayjs';
import {
  accountNameOf, periodChips, periodInputFromForm, periodStatusTag, remainingTone, reportFileName,
} from './periodFigures';
import { formatMoney, moneyFormatOf } from '../kit/persian';
import { plain } from '../test/text';
import { offContract } from '../test/offContract';

// open: 1 200 000 left, open: overspent by 50 000, settled: 900 000 left, open with no figure read.
const periods = [
  { status: 'open', remaining_amount: 1_200_000 },
  { status: 'open', remaining_amount: -50_000 },
  { status: 'settled', remaining_amount: 900_000 },
  { status: 'open', remaining_amount: offContract<number>(undefined) },
];

describe('chips', () => {
  test.each([
    ['no periods', [], { openCount: 0, openRemaining: 0, totalCount: 0 }],
    ['settled left out, overspent lowers the sum', periods, { openCount: 3, openRemaining: 1_150_000, totalCount: 4 }],
    ['only settled', [periods[2]], { openCount: 0, openRemaining: 0, totalCount: 1 }],
  ])('%s', (_name, rows, expected) => {
    expect(periodChips(rows)).toEqual(expected);
  });

  test('the remaining sum shows as money with the settings', () => {
    const { openRemaining } = periodChips(periods);
    expect(formatMoney(openRemaining, moneyFormatOf('', 0))).toBe('۱٬۱۵۰٬۰۰۰ تومان');
    expect(formatMoney(openRemaining, moneyFormatOf('ریال', 2))).toBe('۱٬۱۵۰٬۰۰۰٫۰۰ ریال');
  });
});

test.each([
  ['open', 'باز', 'blue'],
  ['settled', 'تسویه‌شده', 'green'],
  ['archived', 'archived', undefined],
])('status %s shows tag %s', (status, label, color) => {
  const tag = periodStatusTag(status);
  expect([plain(tag.label), tag.color]).toEqual([plain(label), color]);
});

test.each([[-1, 'error'], [0, 'success'], [5, 'success'], [null, 'success']])('remaining %j takes the %s colour', (value, tone) => {
  expect(remainingTone(value)).toBe(tone);
});

describe('the period record of the form', () => {
  // 1403/05/01 is 2024-07-22.
  const picked = dayjs(new Date(2024, 6, 22));

  test('a new period: blanks become null, the day is Gregorian, number and cap are not the user\'s', () => {
    expect(periodInputFromForm({ title: 'تنخواه مهر', holder_name: '', start_date: picked, opening_amount: 3_000_000.4, notes: '' }, null))
      .toEqual({
        title: 'تنخواه مهر', holder_contact_id: null, holder_name: null, account_id: null, start_date: '2024-07-22',
        end_date: null, cap_amount: 0, opening_amount: 3_000_000, notes: null,
      });
  });

  test('an edit keeps the period\'s end date and sends what was typed', () => {
    const input = periodInputFromForm(
      { title: ' دفتر ', holder_name: 'رضا', account_id: 3, start_date: picked, opening_amount: null, notes: 'یادداشت' },
      { end_date: '2024-08-30' },
    );
    expect(input).toMatchObject({ title: ' دفتر ', holder_name: 'رضا', account_id: 3, end_date: '2024-08-30', opening_amount: 0, notes: 'یادداشت' });
  });

  test('a start that is not a picked date gives no record to send', () => {
    expect(periodInputFromForm({ title: 'x', start_date: 'not a date' }, null)).toBeNull();
  });
});

test.each([
  [{ period_number: 'IMP-000004', title: 'x' }, 'IMP-000004.pdf'],
  [{ period_number: null, title: 'مهر/آبان: "دفتر" <1>|*?' }, 'مهر-آبان- -دفتر- -1----.pdf'],
  [{ period_number: '', title: '' }, 'imprest-period.pdf'],
  [{ period_number: '  ', title: 'x' }, 'imprest-period.pdf'],
])('report file name of %j is %s', (period, name) => {
  expect(reportFileName(period)).toBe(name);
});

test.each([
  [2, 'صندوق'], [9, '—'], [null, '—'],
])('account %j is named %s', (id, name) => {
  expect(accountNameOf([{ id: 2, name: 'صندوق' }, { id: 5, name: 'بانک' }], id)).toBe(name);
});
