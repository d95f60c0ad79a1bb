// The amount field of the forms: whole amounts typed in Latin or Persian digits, shown grouped in
// Persian digits, never beyond the largest whole number the page holds exactly.

import { InputNumber, type InputNumberProps } from 'antd';
import { formatNumber, parseAmountInput } from './persian';

export const MAX_AMOUNT = Number.MAX_SAFE_INTEGER;

export function formatAmountField(value: string | number | undefined): string {
  if (value === undefined || value === '' || value === null) return '';
  const n = parseAmountInput(String(value));
  return n === null ? String(value) : formatNumber(n, 0);
}

// What the field's text means as a number; a text that is no whole number gives NaN so that the
// field keeps its last valid value.
export function parseAmountField(text: string | undefined): number {
  if (!text) return NaN;
  const n = parseAmountInput(text);
  return n === null ? NaN : n;
}

type Props = Omit<InputNumberProps<number>, 'formatter' | 'parser' | 'stringMode'> & { allowNegative?: boolean };

export function AmountInput({ allowNegative = false, min, max, style, ...rest }: Props) {
  return (
    <InputNumber<number>
      {...rest}
      min={min ?? (allowNegative ? -MAX_AMOUNT : 0)}
      max={max ?? MAX_AMOUNT}
      precision={0}
      formatter={(v) => formatAmountField(v)}
      parser={(t) => parseAmountField(t)}
      style={{ width: '100%', direction: 'ltr', ...style }}
    />
  );
}
