// The Jalali date field of every screen and form: antd's picker generated over dayjs with a
// calendar adapter of ours, weeks starting on Saturday, Persian digits shown and either typed.
//
// What the user types is what the form holds, at every key: a readable date (Jalali, or Gregorian
// by its year, in either digits, "1404/1/5" as well as "1404/01/05"), nothing for an empty text,
// or a RefusedEntry for any other text, which `entryRules` turns into the field's error. The
// picker itself only takes a complete "jYYYY/jMM/jDD" text while typing: it rewrites its text to
// whatever it has read, so a shorter reading ("1403/12/3" on the way to "1403/12/30") would turn
// the text into "۱۴۰۳/۱۲/۰۳" under the user's fingers. The field shows its reading in the picker's
// own form once the user leaves it (Tab, Enter or a click elsewhere), and keeps a refused text as
// it was typed. Enter in the field takes the typed day and closes the calendar: while the calendar is
// open the field's wrapper says so (OPEN_PICKER_MARK), and the form's Enter rule leaves it alone.

import { useEffect, useRef, useState, type CSSProperties, type SyntheticEvent } from 'react';
import { DatePicker } from 'antd';
import type { GenerateConfig } from 'rc-picker/lib/generate';
import dayjs, { type Dayjs } from 'dayjs';
import { JALALI_MONTHS, formatDatePattern, looksGregorian, normalizeDateText, parseJalaliDate } from './dates';
import { jalaliMonthLength } from './jalali';
import { isPickerDate, jalaliOf, pickerDateFromJalali, toPickerDate, withJalaliMonth } from './pickerDates';
import { toPersianDigits } from './persian';
import { RefusedEntry, isRefusedEntry } from './fieldEntry';
import { OPEN_PICKER_MARK } from './formKeys';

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

// The picker's own reading of its text: only a complete Jalali date in the display form.
function parseTyped(text: string): Dayjs | null {
  const normalized = normalizeDateText(text);
  if (!/^\d{4}\/\d{2}\/\d{2}$/.test(normalized) || looksGregorian(normalized, normalized)) return null;
  const date = parseJalaliDate(normalized);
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

const BasePicker = DatePicker.generatePicker<Dayjs>(jalaliGenerateConfig);

// The display format of the pickers.
export const JALALI_PICKER_FORMAT = 'YYYY/MM/DD';

export const DATE_REFUSED = 'تاریخ معتبر نیست';

// What a field holds: a picked or typed day, nothing, or a text that is no date.
export type DateEntry = Dayjs | RefusedEntry | null;

// What a typed text means for the field.
export function readTypedDate(text: string): DateEntry {
  if (!text.trim()) return null;
  return toPickerDate(text) ?? new RefusedEntry(text, DATE_REFUSED);
}

const shownDateOf = (value: unknown): Dayjs | null => (isRefusedEntry(value) ? null : toPickerDate(value));

const sameDay = (a: Dayjs | null, b: Dayjs | null) => (a && b ? a.isSame(b, 'day') : a === b);

export interface JalaliDatePickerProps {
  // A picker date, a stored or typed date text (Gregorian or Jalali), a refused text or nothing; a
  // text that is no date shows as an empty field.
  value?: Dayjs | string | RefusedEntry | null;
  onChange?: (value: DateEntry) => void;
  placeholder?: string;
  disabled?: boolean;
  allowClear?: boolean;
  style?: CSSProperties;
  id?: string;
  // Given the focus, or opened, as it is first drawn.
  autoFocus?: boolean;
  defaultOpen?: boolean;
}

export const DATE_PLACEHOLDER = 'انتخاب تاریخ';

export function JalaliDatePicker({ value, onChange, placeholder = DATE_PLACEHOLDER, style, defaultOpen, ...rest }: JalaliDatePickerProps) {
  const [open, setOpen] = useState(!!defaultOpen);
  // The value this field last handed to its form; the same value coming back is no news.
  const reported = useRef<unknown>(value);
  // The day the picker shows; it follows the typed text only when the user leaves the field.
  const [shown, setShown] = useState<Dayjs | null>(() => shownDateOf(value));
  // Whether the text is the user's own typing, which the picker's late commits must not undo.
  const typing = useRef(false);
  // A new picker replaces a typed text when the form sets a value of its own.
  const [generation, setGeneration] = useState(0);

  useEffect(() => {
    if (value === reported.current) return;
    reported.current = value;
    setShown(shownDateOf(value));
    if (typing.current) {
      typing.current = false;
      setGeneration((g) => g + 1);
    }
  }, [value]);

  const report = (next: DateEntry) => {
    reported.current = next;
    onChange?.(next);
  };

  const onInput = (event: SyntheticEvent) => {
    const target = event.target as HTMLInputElement;
    if (target.tagName !== 'INPUT') return;
    typing.current = true;
    report(readTypedDate(target.value));
  };

  // A click in the calendar or on the clear button: what the picker reports next is the user's.
  const onMouseDown = (event: SyntheticEvent) => {
    if ((event.target as HTMLElement).tagName !== 'INPUT') typing.current = false;
  };

  // Picked in the calendar, cleared, or the picker's commit of its own reading. While the user
  // types, the picker may commit a day it read earlier from the text; the typed reading stands.
  const onPicked = (date: Dayjs | null) => {
    const picked = date && date.isValid() ? date : null;
    if (typing.current && picked && !(isPickerDate(reported.current) && sameDay(picked, reported.current))) return;
    setShown(picked);
    report(picked);
  };

  // Leaving the field shows the typed day in the picker's form.
  const settle = () => {
    const current = reported.current;
    if (isPickerDate(current) && !sameDay(current, shown)) setShown(current);
  };

  return (
    <span style={{ display: 'contents' }} onInput={onInput} onMouseDown={onMouseDown} {...{ [OPEN_PICKER_MARK]: open ? 'true' : undefined }}>
      <BasePicker
        {...rest}
        key={generation}
        value={shown}
        open={open}
        onOpenChange={setOpen}
        onChange={onPicked}
        onBlur={settle}
        onKeyDown={(event) => {
          if (event.key !== 'Enter') return;
          settle();
          setOpen(false);
        }}
        preserveInvalidOnBlur
        status={isRefusedEntry(value) ? 'error' : undefined}
        format={JALALI_PICKER_FORMAT}
        placeholder={placeholder}
        style={{ width: '100%', ...style }}
      />
    </span>
  );
}
