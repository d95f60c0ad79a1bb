// @vitest-environment node
import { currencyForPreset, type CurrencyPreset } from './currency';
import { createSettingsStore } from './settingsStore';
import { fakeEnv } from './settingsTestEnv';

// [in force: preset, label, precision] → chosen preset → [preset, label, precision] after it
test.each([
  [['toman', 'تومان', 0], 'rial', ['rial', 'ریال', 0]],
  [['rial', 'ریال', 0], 'toman', ['toman', 'تومان', 0]],
  [['custom', 'دلار', 2], 'toman', ['toman', 'تومان', 0]],
  [['custom', 'دلار', 2], 'rial', ['rial', 'ریال', 0]],
  [['toman', 'تومان', 0], 'custom', ['custom', 'تومان', 0]],
  [['custom', 'دلار', 2], 'custom', ['custom', 'دلار', 2]],
  [['rial', 'ریال', 0], 'custom', ['custom', 'ریال', 0]],
] as const)('with %j in force, choosing %s gives %j', ([, label, precision], preset, expected) => {
  const choice = currencyForPreset(preset as CurrencyPreset, { currencyLabel: label, currencyPrecision: precision });
  expect([choice.currencyPreset, choice.currencyLabel, choice.currencyPrecision]).toEqual(expected);
});

test('rial and back to toman leave تومان and whole amounts, saved as three keys in order', () => {
  const f = fakeEnv();
  const store = createSettingsStore(f.env);
  store.setState({ currencyPreset: 'custom', currencyLabel: 'دلار', currencyPrecision: 2 });
  store.getState().setCurrencyPreset('rial');
  store.getState().setCurrencyPreset('toman');
  const s = store.getState();
  expect([s.currencyPreset, s.currencyLabel, s.currencyPrecision]).toEqual(['toman', 'تومان', 0]);
  const saved = f.calls.filter(([n]) => n === 'set_setting').map(([, a]) => [a.key, a.value]);
  expect(saved).toEqual([
    ['currency_preset', 'rial'], ['currency_label', 'ریال'], ['currency_precision', '0'],
    ['currency_preset', 'toman'], ['currency_label', 'تومان'], ['currency_precision', '0'],
  ]);
});
