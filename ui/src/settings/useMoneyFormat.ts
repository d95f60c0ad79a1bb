// The money options of the screens, from the settings (kit/persian.ts: moneyFormatOf).

import { useSettingsStore } from './settingsStore';
import { moneyFormatOf, type MoneyFormat } from '../kit/persian';

export function useMoneyFormat(): MoneyFormat {
  const label = useSettingsStore((s) => s.currencyLabel);
  const precision = useSettingsStore((s) => s.currencyPrecision);
  return moneyFormatOf(label, precision);
}
