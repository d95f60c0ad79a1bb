// The Jalali date picker of every screen: antd's picker generated over dayjs with a calendar
// adapter of ours. Weeks start on Saturday; the field shows Persian digits and accepts either.

import { DatePicker } from 'antd';
import type { GenerateConfig } from 'rc-picker/lib/generate';
import dayjs, { type Dayjs } from 'dayjs';
import { JALALI_MONTHS, formatDatePattern, normalizeDateText, parseJalaliDate } from './dates';
import { jalaliMonthLength } from './jalali';
import { jalaliOf, pickerDateFromJalali, withJalaliMonth } from './pickerDates';
import { toLatinDigits, toPersianDigits } from './persian';

const SHORT_WEEKDAYS = ['ی', 'د', 'س', 'چ', 'پ', 'ج', 'ش']; // Sunday first, as Date.getDay()
const SATURDAY = 6;

function weekFirstDate(d: Dayjs): Dayjs {
  return d.subtract((d.day() - SATURDAY + 7) % 7, 'day');
}

// The picker's format strings use dayjs tokens; here they mean the Jalali fields.
function jalaliFormat(d: Dayjs, format: string): string {
  const pattern = format.replace(/\[[^\]]*\]|YYYY|MMMM|MMM|MM|M|DD|D|HH|mm|ss|dddd/g, (t) => {
    switch (t) {
      case 'YYYY': return 'jYYYY';
      case 'MMMM': case 'MMM': return 'jMMMM';
      case 'MM': return 'jMM';
      case 'M': return 'jM';
      case 'DD': return 'jDD';
      case 'D': return 'jD';
      default: return t;
    }
  });
  return toPersianDigits(formatDatePattern(d.toDate(), pattern));
}

function parseTyped(text: string): Dayjs | null {
  const date = parseJalaliDate(normalizeDateText(toLatinDigits(text)));
  return date ? dayjs(date) : null;
}

export const jalaliGenerateConfig: GenerateConfig<Dayjs> = {
  getNow: () => dayjs(),
  getFixedDate: (fixed) => dayjs(fixed, ['YYYY-M-DD', 'YYYY-MM-DD']),
  getEndDate: (d) => {
    const j = jalaliOf(d);
    return pickerDateFromJalali(j.year, j.month, jalaliMonthLength(j.year, j.month), d) ?? d;
  },
  getWeekDay: (d) => d.day(),
  getYear: (d) => jalaliOf(d).year,
  getMonth: (d) => jalaliOf(d).month - 1,
  getDate: (d) => jalaliOf(d).day,
  getHour: (d) => d.hour(),
  getMinute: (d) => d.minute(),
  getSecond: (d) => d.second(),
  getMillisecond: (d) => d.millisecond(),
  addYear: (d, n) => withJalaliMonth(d, jalaliOf(d).year + n, jalaliOf(d).month - 1),
  addMonth: (d, n) => withJalaliMonth(d, jalaliOf(d).year, jalaliOf(d).month - 1 + n),
  addDate: (d, n) => d.add(n, 'day'),
  setYear: (d, y) => withJalaliMonth(d, y, jalaliOf(d).month - 1),
  setMonth: (d, m) => withJalaliMonth(d, jalaliOf(d).year, m),
  setDate: (d, n) => {
    const j = jalaliOf(d);
    const first = pickerDateFromJalali(j.year, j.month, 1, d) ?? d;
    return first.add(n - 1, 'day');
  },
  setHour: (d, h) => d.hour(h),
  setMinute: (d, m) => d.minute(m),
  setSecond: (d, s) => d.second(s),
  setMillisecond: (d, ms) => d.millisecond(ms),
  isAfter: (a, b) => a.isAfter(b),
  isValidate: (d) => d.isValid(),
  locale: {
    getWeekFirstDay: () => SATURDAY,
    getWeekFirstDate: (_locale, d) => weekFirstDate(d),
    getWeek: (_locale, d) => {
      const j = jalaliOf(d);
      const first = weekFirstDate(pickerDateFromJalali(j.year, 1, 1) ?? d);
      return Math.floor(weekFirstDate(d).startOf('day').diff(first.startOf('day'), 'day') / 7) + 1;
    },
    getShortWeekDays: () => SHORT_WEEKDAYS,
    getShortMonths: () => [...JALALI_MONTHS],
    format: (_locale, d, format) => jalaliFormat(d, format),
    parse: (_locale, text) => parseTyped(text),
  },
};

export const JalaliDatePicker = DatePicker.generatePicker<Dayjs>(jalaliGenerateConfig);

// The display format of the pickers.
export const JALALI_PICKER_FORMAT = 'YYYY/MM/DD';
