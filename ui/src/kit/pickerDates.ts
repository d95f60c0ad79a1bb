// The date objects of the Jalali date pickers and their conversions to our texts.
//
// Picker dates are plain dayjs objects (Gregorian inside); every Jalali reading of them goes
// through our own calendar arithmetic. jalaliday's conversion misplaces January and February of
// Gregorian leap years by one day (2024-01-05 comes out 1402/10/16 instead of 1402/10/15), so the
// pickers do not rely on it.

import dayjs, { type Dayjs } from 'dayjs';
import { formatDatePattern, jalaliPartsOf, readDate } from './dates';
import { isValidJalali, jalaliMonthLength, jalaliToGregorian } from './jalali';
import { toPersianDigits } from './persian';

export type PickerDate = Dayjs;

export function isPickerDate(value: unknown): value is Dayjs {
  return dayjs.isDayjs(value);
}

// The picker date of a Jalali day, keeping the time of day of `timeOf` when given.
export function pickerDateFromJalali(jy: number, jm: number, jd: number, timeOf?: Dayjs): Dayjs | null {
  if (!isValidJalali(jy, jm, jd)) return null;
  const g = jalaliToGregorian(jy, jm, jd);
  const base = dayjs(new Date(g.year, g.month - 1, g.day));
  return timeOf
    ? base.hour(timeOf.hour()).minute(timeOf.minute()).second(timeOf.second()).millisecond(timeOf.millisecond())
    : base;
}

export function jalaliOf(d: Dayjs) {
  return jalaliPartsOf(d.toDate());
}

// Moves a picker date to another Jalali year and month, keeping the day where the month has it
// and else taking the month's last day (31 Shahrivar + 1 month = 30 Mehr).
export function withJalaliMonth(d: Dayjs, jy: number, jm0: number): Dayjs {
  const total = jy * 12 + jm0;
  const year = Math.floor(total / 12);
  const month = total - year * 12 + 1;
  const day = Math.min(jalaliOf(d).day, jalaliMonthLength(year, month));
  return pickerDateFromJalali(year, month, day, d) ?? d;
}

export function toPickerDate(value: unknown): Dayjs | null {
  if (value === null || value === undefined || value === '') return null;
  if (isPickerDate(value)) return value.isValid() ? value : null;
  try {
    const date = readDate(value);
    if (!date) return null;
    const j = jalaliPartsOf(date);
    return pickerDateFromJalali(j.year, j.month, j.day);
  } catch {
    return null;
  }
}

export function fromPickerDate(value: unknown): string | null {
  if (!isPickerDate(value) || !value.isValid()) return null;
  return toPersianDigits(formatDatePattern(value.toDate(), 'jYYYY/jMM/jDD'));
}
