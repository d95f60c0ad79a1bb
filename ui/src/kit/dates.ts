// Reading and writing dates: stored dates are Gregorian "YYYY-MM-DD", people type Jalali or
// Gregorian in Latin or Persian digits, and everything is shown Jalali in Persian digits.
// Dates are local-time Date objects; the calendar work is our own (./jalali).

import {
  gregorianToJalali,
  isSupportedJalaliYear,
  isValidGregorian,
  isValidJalali,
  jalaliToGregorian,
} from './jalali';
import { toLatinDigits, toPersianDigits } from './persian';

export const JALALI_MONTHS = [
  'فروردین', 'اردیبهشت', 'خرداد', 'تیر', 'مرداد', 'شهریور',
  'مهر', 'آبان', 'آذر', 'دی', 'بهمن', 'اسفند',
] as const;

// Sunday first, as Date.getDay() counts.
export const PERSIAN_WEEKDAYS = [
  'یکشنبه', 'دوشنبه', 'سه‌شنبه', 'چهارشنبه', 'پنجشنبه', 'جمعه', 'شنبه',
] as const;

export const DEFAULT_JALALI_PATTERN = 'jYYYY/jMM/jDD';

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

function localDate(y: number, m: number, d: number, hh = 0, mm = 0, ss = 0, ms = 0): Date {
  const date = new Date(2000, 0, 1, hh, mm, ss, ms);
  date.setFullYear(y, m - 1, d);
  return date;
}

function validTime(hh: number, mm: number, ss: number): boolean {
  return hh >= 0 && hh <= 23 && mm >= 0 && mm <= 59 && ss >= 0 && ss <= 59;
}

// An instant given with a UTC offset ("Z", "+03:30", "-0500").
function instantWithOffset(y: number, mo: number, d: number, hh: number, mi: number, ss: number, ms: number, zone: string): Date {
  let offsetMinutes = 0;
  if (zone !== 'Z' && zone !== 'z') {
    const m = /^([+-])(\d{2}):?(\d{2})?$/.exec(zone)!;
    offsetMinutes = (Number(m[2]) * 60 + Number(m[3] ?? 0)) * (m[1] === '-' ? -1 : 1);
  }
  const utc = Date.UTC(2000, 0, 1, hh, mi, ss, ms);
  const date = new Date(utc);
  date.setUTCFullYear(y, mo - 1, d);
  return new Date(date.getTime() - offsetMinutes * 60000);
}

const ZONE = '(Z|[+-]\\d{2}:\\d{2})';
// Strict Gregorian forms, tried in this order; a text must match one of them exactly.
const GREGORIAN_FORMS: RegExp[] = [
  /^(\d{4})\/(\d{2})\/(\d{2})$/,
  /^(\d{4})\/([1-9]\d?)\/([1-9]\d?)$/,
  /^(\d{4})-(\d{2})-(\d{2})$/,
  /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})$/,
  /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})$/,
  new RegExp(`^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})()${ZONE}$`),
  new RegExp(`^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})\\.(\\d{3})${ZONE}$`),
];

function fromGregorianMatch(m: RegExpExecArray): Date | null {
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const [hh, mi, ss] = [Number(m[4] ?? 0), Number(m[5] ?? 0), Number(m[6] ?? 0)];
  if (!isValidGregorian(y, mo, d) || !validTime(hh, mi, ss)) return null;
  const ms = m[7] ? Number(m[7]) : 0;
  if (m[8]) return instantWithOffset(y, mo, d, hh, mi, ss, ms, m[8]);
  return localDate(y, mo, d, hh, mi, ss, ms);
}

function parseStrictGregorian(text: string): Date | null {
  for (const form of GREGORIAN_FORMS) {
    const m = form.exec(text);
    if (m) {
      const date = fromGregorianMatch(m);
      if (date) return date;
    }
  }
  return null;
}

// The lenient reading of ISO 8601-like texts: "2024-7-5", "20240705", "2024-07-05 10:00",
// "2024-07-05T10:00:00.123+03:30". Impossible calendar dates are refused, never rolled over.
export function parseLenient(text: string): Date | null {
  const t = text.trim();
  const zoned = /^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?(Z|z|[+-]\d{2}:?\d{2})$/.exec(t);
  if (zoned) {
    const [y, mo, d, hh, mi, ss] = [1, 2, 3, 4, 5, 6].map((i) => Number(zoned[i] ?? 0));
    if (!isValidGregorian(y, mo, d) || !validTime(hh, mi, ss)) return null;
    const ms = zoned[7] ? Number(zoned[7].slice(0, 3).padEnd(3, '0')) : 0;
    return instantWithOffset(y, mo, d, hh, mi, ss, ms, zoned[8]);
  }
  const m = /^(\d{4})[-/]?(\d{1,2})?[-/]?(\d{0,2})[Tt\s]*(\d{1,2})?:?(\d{1,2})?:?(\d{1,2})?[.:]?(\d+)?$/.exec(t);
  if (!m) return null;
  const y = Number(m[1]);
  const mo = m[2] ? Number(m[2]) : 1;
  const d = m[3] ? Number(m[3]) : 1;
  const [hh, mi, ss] = [Number(m[4] ?? 0), Number(m[5] ?? 0), Number(m[6] ?? 0)];
  if (!isValidGregorian(y, mo, d) || !validTime(hh, mi, ss)) return null;
  const ms = m[7] ? Number(m[7].slice(0, 3).padEnd(3, '0')) : 0;
  return localDate(y, mo, d, hh, mi, ss, ms);
}

export function normalizeDateText(value: unknown): string {
  if (value === null || value === undefined) return '';
  return toLatinDigits(String(value).trim()).replace(/[.-]/g, '/').replace(/\s+/g, '');
}

export function looksGregorian(raw: string, normalized: string): boolean {
  const text = (normalized || raw).replace(/\//g, '-');
  const m = /^(\d{4})-/.exec(text);
  if (!m) return false;
  const year = Number(m[1]);
  return year >= 1700 && year <= 2200;
}

export function parseGregorianDate(raw: string, normalized: string): Date | null {
  for (const text of [raw, normalized]) {
    if (text && text.trim()) {
      const date = parseStrictGregorian(text);
      if (date) return date;
    }
  }
  return raw ? parseLenient(raw) : null;
}

export function parseJalaliDate(normalized: string): Date | null {
  const m = /^(\d{4})\/(\d{2})\/(\d{2})$/.exec(normalized) ?? /^(\d{4})\/([1-9]\d?)\/([1-9]\d?)$/.exec(normalized);
  if (!m) return null;
  const [jy, jm, jd] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (!isValidJalali(jy, jm, jd)) return null;
  const g = jalaliToGregorian(jy, jm, jd);
  return localDate(g.year, g.month, g.day);
}

function rawText(value: unknown): string {
  return toLatinDigits(String(value).trim());
}

// Reads any typed or stored date; the year decides the calendar.
//
// Each calendar's reading is only taken when the year lies in its own window: an impossible
// Jalali date such as 1402/12/30 (1402 is not a leap year) is refused instead of being stored as
// the Gregorian year 1402, and an impossible Gregorian date such as 2024-02-30 is refused instead
// of being read as the Jalali year 2024 (which would store 2645-05-20).
export function readDate(value: unknown): Date | null {
  if (value === null || value === undefined) return null;
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value;
  const raw = rawText(value);
  if (!raw) return null;
  const normalized = normalizeDateText(value);
  const gregorian = () => inGregorianWindow(parseGregorianDate(raw, normalized));
  const date = looksGregorian(raw, normalized) ? gregorian() : parseJalaliDate(normalized) ?? gregorian();
  return date ?? inGregorianWindow(parseLenient(raw));
}

function inGregorianWindow(date: Date | null): Date | null {
  if (!date) return null;
  const year = date.getFullYear();
  return year >= 1700 && year <= 2200 ? date : null;
}

// Writes a date with the tokens jYYYY jMMMM jMM jM jDD jD dddd YYYY MM DD HH mm ss; text in
// square brackets is copied as it stands. Digits stay Latin here.
export function formatDatePattern(date: Date, pattern: string): string {
  const gy = date.getFullYear();
  const gm = date.getMonth() + 1;
  const gd = date.getDate();
  let j: { year: number; month: number; day: number } | null = null;
  const jal = () => (j ??= gregorianToJalali(gy, gm, gd));
  return pattern.replace(/\[[^\]]*\]|jYYYY|jMMMM|jMM|jM|jDD|jD|dddd|YYYY|MM|DD|HH|mm|ss/g, (token) => {
    switch (token) {
      case 'jYYYY': return pad(jal().year, 4);
      case 'jMMMM': return JALALI_MONTHS[jal().month - 1];
      case 'jMM': return pad(jal().month);
      case 'jM': return String(jal().month);
      case 'jDD': return pad(jal().day);
      case 'jD': return String(jal().day);
      case 'dddd': return PERSIAN_WEEKDAYS[date.getDay()];
      case 'YYYY': return pad(gy, 4);
      case 'MM': return pad(gm);
      case 'DD': return pad(gd);
      case 'HH': return pad(date.getHours());
      case 'mm': return pad(date.getMinutes());
      case 'ss': return pad(date.getSeconds());
      default: return token.slice(1, -1);
    }
  });
}

function jalaliYearSupported(date: Date): boolean {
  return isSupportedJalaliYear(gregorianToJalaliSafeYear(date));
}

function gregorianToJalaliSafeYear(date: Date): number {
  // The break table covers Gregorian years 560 to 3798.
  const gy = date.getFullYear();
  return gy >= 560 && gy < 3799 ? gregorianToJalali(gy, date.getMonth() + 1, date.getDate()).year : NaN;
}

export function formatJalaliDate(value: unknown, pattern: string = DEFAULT_JALALI_PATTERN): string {
  if (value === null || value === undefined || value === '') return '';
  const date = readDate(value);
  if (!date || !jalaliYearSupported(date)) return '';
  const text = formatDatePattern(date, pattern);
  return text ? toPersianDigits(text) : '';
}

export function toIsoDate(value: unknown): string {
  const date = readDate(value);
  return date ? formatDatePattern(date, 'YYYY-MM-DD') : '';
}

export function todayJalali(pattern: string = DEFAULT_JALALI_PATTERN, now: Date = new Date()): string {
  return toPersianDigits(formatDatePattern(now, pattern));
}

export function todayLongJalali(now: Date = new Date()): string {
  return toPersianDigits(formatDatePattern(now, 'dddd jD jMMMM jYYYY'));
}

// Whole days from now to the date, truncated toward zero (negative for the past); a change of
// the UTC offset between the two moments does not count as time.
export function daysFromToday(value: unknown, now: Date = new Date()): number | null {
  if (value === null || value === undefined || value === '') return null;
  const date = readDate(value);
  if (!date) return null;
  const zoneDelta = (date.getTimezoneOffset() - now.getTimezoneOffset()) * 60000;
  const days = Math.trunc((date.getTime() - now.getTime() - zoneDelta) / 86400000);
  return days === 0 ? 0 : days;
}

export function formatDateTime(value: unknown): string {
  if (value === null || value === undefined || value === '') return '-';
  const date = readDate(value);
  if (!date || !jalaliYearSupported(date)) return '-';
  return toPersianDigits(formatDatePattern(date, 'jYYYY/jMM/jDD، HH:mm:ss'));
}

// A time the book stamped (SQLite's CURRENT_TIMESTAMP, "YYYY-MM-DD HH:MM:SS" in UTC) as this PC's
// local date and time, the way formatDateTime writes it. Other texts are read as formatDateTime
// reads them.
export function formatDatabaseTime(value: unknown): string {
  const m = typeof value === 'string' ? /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2}):(\d{2})$/.exec(value.trim()) : null;
  if (!m) return formatDateTime(value);
  const [y, mo, d, hh, mi, ss] = m.slice(1).map(Number);
  if (!isValidGregorian(y, mo, d) || !validTime(hh, mi, ss)) return '-';
  return formatDateTime(instantWithOffset(y, mo, d, hh, mi, ss, 0, 'Z'));
}

// Jalali calendar parts of a date, used by the date picker adapter and by range helpers.
export function jalaliPartsOf(date: Date) {
  return gregorianToJalali(date.getFullYear(), date.getMonth() + 1, date.getDate());
}

// The local midnight of a Jalali day.
export function dateFromJalali(jy: number, jm: number, jd: number): Date | null {
  if (!isValidJalali(jy, jm, jd)) return null;
  const g = jalaliToGregorian(jy, jm, jd);
  return localDate(g.year, g.month, g.day);
}
