// The Jalali date field of the forms: takes a picker date, a stored or typed date text (Gregorian
// or Jalali) or nothing; a text that is no date shows as an empty field. Reports the picked date
// as a picker date, or null when cleared.

import type { CSSProperties } from 'react';
import type { Dayjs } from 'dayjs';
import { JALALI_PICKER_FORMAT, JalaliDatePicker } from '../shell/JalaliDatePicker';
import { toPickerDate } from '../shell/pickerDates';

export interface JalaliDateFieldProps {
  value?: Dayjs | string | null;
  onChange?: (date: Dayjs | null) => void;
  placeholder?: string;
  disabled?: boolean;
  allowClear?: boolean;
  style?: CSSProperties;
  id?: string;
}

export function JalaliDateField({ value, onChange, placeholder = 'انتخاب تاریخ', style, ...rest }: JalaliDateFieldProps) {
  return (
    <JalaliDatePicker
      {...rest}
      value={toPickerDate(value)}
      onChange={(date) => onChange?.(date && date.isValid() ? date : null)}
      format={JALALI_PICKER_FORMAT}
      placeholder={placeholder}
      style={{ width: '100%', ...style }}
    />
  );
}
