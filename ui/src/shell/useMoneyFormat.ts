// The money options of the screens, from the settings (shell/persian.ts: moneyFormatOf).

import { useSettingsStore } from '../settings/settingsStore';
import { moneyFormatOf, type MoneyFormat } from './persian';

export function useMoneyFormat(): MoneyFormat {
  const label = useSettingsStore((s) => s.currencyLabel);
  const precision = useSettingsStore((s) => s.currencyPrecision);
  return moneyFormatOf(label, precision);
}
