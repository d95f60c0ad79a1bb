// The figures and texts the imprest tab derives from the period rows, and the records its two
// forms send. Pure functions: the panel renders them, the tests check them over small tables.

import type { FinancialAccount } from '../accounts/accountsStore';
import type { ImprestPeriod, ImprestPeriodInput } from './imprestStore';
import { toIsoDate } from '../kit/dates';
import { fromPickerDate } from '../kit/pickerDates';
import { numberOrZero, wholeAmount } from '../kit/persian';
import { pdfFileName } from '../kit/print';

export const isOpenPeriod = (period: Pick<ImprestPeriod, 'status'>) => period.status === 'open';

export interface PeriodChips {
  openCount: number;
  openRemaining: number;
  totalCount: number;
}

// The three chips above the list. Settled periods stay out of the remaining sum: their money is
// accounted for; an overspent open period lowers it.
export function periodChips(periods: ReadonlyArray<Pick<ImprestPeriod, 'status' | 'remaining_amount'>>): PeriodChips {
  const open = periods.filter(isOpenPeriod);
  return {
    openCount: open.length,
    openRemaining: open.reduce((sum, p) => sum + numberOrZero(p.remaining_amount), 0),
    totalCount: periods.length,
  };
}

export interface StatusTag {
  label: string;
  color?: string;
}

export function periodStatusTag(status: string | null | undefined): StatusTag {
  if (status === 'open') return { label: 'باز', color: 'blue' };
  if (status === 'settled') return { label: 'تسویه‌شده', color: 'green' };
  return { label: String(status ?? '') };
}

// Which colour the remaining amount takes in the list.
export const remainingTone = (remaining: unknown): 'error' | 'success' => (numberOrZero(remaining) < 0 ? 'error' : 'success');

// A picked day as the back end's "YYYY-MM-DD", or null when nothing readable was picked.
export function pickedIsoDate(value: unknown): string | null {
  const jalali = fromPickerDate(value);
  const iso = jalali ? toIsoDate(jalali) : '';
  return iso || null;
}

const textOrNull = (value: unknown) => {
  const text = value === null || value === undefined ? '' : String(value);
  return text === '' ? null : text;
};

export interface PeriodFormValues {
  title?: string;
  holder_name?: string | null;
  account_id?: number | null;
  start_date?: unknown;
  opening_amount?: number | string | null;
  notes?: string | null;
}

// The record sent by the period form, or null when its start is no picked day (the back end takes
// no period without one). An edit keeps the period's end date as it was.
export function periodInputFromForm(values: PeriodFormValues, editing: Pick<ImprestPeriod, 'end_date'> | null): ImprestPeriodInput | null {
  const startDate = pickedIsoDate(values.start_date);
  if (startDate === null) return null;
  return {
    title: values.title ?? '',
    holder_contact_id: null,
    holder_name: textOrNull(values.holder_name),
    account_id: values.account_id ?? null,
    start_date: startDate,
    end_date: editing ? editing.end_date ?? null : null,
    cap_amount: 0,
    opening_amount: wholeAmount(values.opening_amount),
    notes: textOrNull(values.notes),
  };
}

// The PDF name of a period's report: its number, else its title, with the characters that no file
// system takes replaced.
export function reportFileName(period: Pick<ImprestPeriod, 'period_number' | 'title'>): string {
  return pdfFileName(period.period_number || period.title || 'imprest-period', 'imprest-period');
}

export function accountNameOf(accounts: ReadonlyArray<Pick<FinancialAccount, 'id' | 'name'>>, accountId: number | null | undefined): string {
  if (accountId === null || accountId === undefined) return '—';
  return accounts.find((a) => a.id === accountId)?.name || '—';
}
