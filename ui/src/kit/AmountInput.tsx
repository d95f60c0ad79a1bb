// The amount field of every form: whole amounts typed in Latin or Persian digits, with or without
// group separators, shown grouped in Persian digits once the user leaves the field.
//
// What the user types is what the form holds, at every key: the whole amount it reads as, nothing
// for an empty text, or a RefusedEntry for a text the field cannot take (a fraction, an exponent,
// an amount below the field's least amount or beyond the largest whole number the page holds
// exactly), which `entryRules` turns into the field's error. A refused text is never replaced by
// another number: it stays as typed until the user mends it.

import { useEffect, useRef, useState, type CSSProperties, type KeyboardEvent } from 'react';
import { Input } from 'antd';
import { RefusedEntry, isRefusedEntry } from './fieldEntry';
import { amountDigits, formatNumber, parseAmountInput } from './persian';

export const MAX_AMOUNT = Number.MAX_SAFE_INTEGER;

export const AMOUNT_NOT_WHOLE = 'مبلغ باید عدد صحیح باشد';
export const AMOUNT_TOO_LARGE = 'مبلغ بیش از حد مجاز است';
export const AMOUNT_NOT_POSITIVE = 'مبلغ باید بیشتر از صفر باشد';
export const AMOUNT_NEGATIVE = 'مبلغ نمی‌تواند منفی باشد';

export type AmountEntry = number | RefusedEntry | null;

function belowLeast(min: number): string {
  if (min === 1) return AMOUNT_NOT_POSITIVE;
  if (min === 0) return AMOUNT_NEGATIVE;
  return `مبلغ نباید کمتر از ${formatNumber(min, 0)} باشد`;
}

// What a typed text means for a field that takes whole amounts from `min` up to MAX_AMOUNT.
export function readTypedAmount(text: string, min: number = -MAX_AMOUNT): AmountEntry {
  const cleaned = amountDigits(text);
  if (cleaned === '') return null;
  const n = parseAmountInput(cleaned);
  if (n === null) return new RefusedEntry(text, /^-?\d+$/.test(cleaned) ? AMOUNT_TOO_LARGE : AMOUNT_NOT_WHOLE);
  if (n < min) return new RefusedEntry(text, belowLeast(min));
  // "-0" is zero.
  return n === 0 ? 0 : n;
}

// The field's text for a value handed in by the form.
export function amountText(value: unknown): string {
  if (isRefusedEntry(value)) return value.text;
  if (value === null || value === undefined || value === '') return '';
  const n = Number(value);
  return Number.isFinite(n) ? formatNumber(n, 0) : String(value);
}

interface Props {
  value?: AmountEntry | string;
  onChange?: (value: AmountEntry) => void;
  // The least amount the field takes; 0 unless negative amounts are allowed.
  min?: number;
  allowNegative?: boolean;
  // The change of the arrow keys.
  step?: number;
  placeholder?: string;
  disabled?: boolean;
  id?: string;
  style?: CSSProperties;
}

export function AmountInput({ value, onChange, min, allowNegative = false, step = 1, style, ...rest }: Props) {
  const least = min ?? (allowNegative ? -MAX_AMOUNT : 0);
  // The text while the user edits it; null shows the value in its grouped form.
  const [editing, setEditing] = useState<string | null>(null);
  // The value this field last handed to its form; the same value coming back is no news.
  const reported = useRef<unknown>(value);

  useEffect(() => {
    if (value === reported.current) return;
    reported.current = value;
    setEditing(null);
  }, [value]);

  const report = (next: AmountEntry) => {
    reported.current = next;
    onChange?.(next);
  };

  const type = (text: string) => {
    setEditing(text);
    report(readTypedAmount(text, least));
  };

  const stepBy = (event: KeyboardEvent<HTMLInputElement>) => {
    const direction = event.key === 'ArrowUp' ? 1 : event.key === 'ArrowDown' ? -1 : 0;
    if (!direction || typeof value !== 'number') return;
    event.preventDefault();
    const next = Math.min(MAX_AMOUNT, Math.max(least, value + direction * step));
    setEditing(null);
    report(next);
  };

  return (
    <Input
      {...rest}
      role="spinbutton"
      aria-valuenow={typeof value === 'number' ? value : undefined}
      aria-valuemin={least}
      aria-valuemax={MAX_AMOUNT}
      inputMode="numeric"
      autoComplete="off"
      value={editing ?? amountText(value)}
      onChange={(event) => type(event.target.value)}
      onKeyDown={stepBy}
      onBlur={() => setEditing(null)}
      status={isRefusedEntry(value) ? 'error' : undefined}
      style={{ width: '100%', direction: 'ltr', ...style }}
    />
  );
}
