// The unit shown after amounts and their decimals, chosen on the settings screen from a preset:
// toman and rial fix both the label and whole amounts; custom keeps what is in force, for the user
// to change.

export type CurrencyPreset = 'toman' | 'rial' | 'custom';

export const CURRENCY_PRESETS: ReadonlyArray<{ value: CurrencyPreset; label: string }> = [
  { value: 'toman', label: 'تومان' },
  { value: 'rial', label: 'ریال' },
  { value: 'custom', label: 'سفارشی' },
];

export const CURRENCY_PRECISIONS: ReadonlyArray<{ value: 0 | 2; label: string }> = [
  { value: 0, label: '۰' },
  { value: 2, label: '۲' },
];

export interface CurrencyChoice {
  currencyPreset: CurrencyPreset;
  currencyLabel: string;
  currencyPrecision: 0 | 2;
}

export function currencyForPreset(preset: CurrencyPreset, current: Omit<CurrencyChoice, 'currencyPreset'>): CurrencyChoice {
  if (preset === 'custom') {
    return { currencyPreset: preset, currencyLabel: current.currencyLabel, currencyPrecision: current.currencyPrecision };
  }
  return { currencyPreset: preset, currencyLabel: preset === 'rial' ? 'ریال' : 'تومان', currencyPrecision: 0 };
}
