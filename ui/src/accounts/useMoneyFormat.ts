// The screen's money format from the settings: the currency label ("تومان" when empty) and two
// decimals only when the settings ask for them.

import { useSettingsStore } from '../settings/settingsStore';
import { moneyFormatOf, type MoneyFormat } from './ledgerFigures';

export function useMoneyFormat(): MoneyFormat {
  const label = useSettingsStore((s) => s.currencyLabel);
  const precision = useSettingsStore((s) => s.currencyPrecision);
  return moneyFormatOf(label, precision);
}
