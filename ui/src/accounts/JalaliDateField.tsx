// The Jalali date field of the forms: the shell's date field, which takes a picker date, a stored
// or typed date text (Gregorian or Jalali) or nothing, shows a text that is no date as an empty
// field, and reports the picked or typed date (a refused text as such, null when cleared).

export { JalaliDatePicker as JalaliDateField, type JalaliDatePickerProps as JalaliDateFieldProps } from '../kit/JalaliDatePicker';
