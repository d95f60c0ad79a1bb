// Persian digits, grouped numbers and amounts (with the money options of the settings), whole
// amounts and figures read from rows, phone numbers and the labels of stored codes. Written by
// hand rather than through Intl so that every web engine prints the same bytes.

const PERSIAN_ZERO = 0x06f0;
const GROUP_SEPARATOR = '\u066c'; // ٬
const DECIMAL_SEPARATOR = '\u066b'; // ٫
const NEGATIVE_PREFIX = '\u200e\u2212'; // left-to-right mark + minus sign

const ARABIC_INDIC_ZERO = 0x0660;
const NON_LATIN_DIGIT = /[\u06f0-\u06f9\u0660-\u0669]/;
const NON_LATIN_DIGITS = /[\u06f0-\u06f9\u0660-\u0669]/g;

export function toPersianDigits(value: unknown): string {
  if (value === null || value === undefined) return '';
  return String(value).replace(/[0-9]/g, (d) => String.fromCharCode(PERSIAN_ZERO + Number(d)));
}

// Persian (U+06F0-U+06F9) and Arabic-Indic (U+0660-U+0669) digits made Latin: what a Persian or
// an Arabic keyboard types into a field that takes digits reads as the digits it shows.
export function toLatinDigits(text: string): string {
  if (!NON_LATIN_DIGIT.test(text)) return text;
  return text.replace(NON_LATIN_DIGITS, (d) => {
    const code = d.charCodeAt(0);
    return String(code - (code >= PERSIAN_ZERO ? PERSIAN_ZERO : ARABIC_INDIC_ZERO));
  });
}

// What a search key holds in place of a letter or mark that Persian text writes in more than one
// way: the yeh of Arabic keyboards, the alef maksura and the yeh with hamza are the Persian yeh;
// the Arabic kaf the Persian kaf; the alef with hamza above or below and the alef wasla the alef;
// the waw with hamza the waw; the teh marbuta the heh. The zero-width non-joiner, the tatweel and
// the Persian grouping mark are left out, as are the vowel marks (U+064B-U+065F, U+0670).
const KEY_OF: Readonly<Record<string, string>> = {
  '\u064a': '\u06cc', '\u0649': '\u06cc', '\u0626': '\u06cc', '\u0643': '\u06a9',
  '\u0623': '\u0627', '\u0625': '\u0627', '\u0671': '\u0627', '\u0624': '\u0648', '\u0629': '\u0647',
  '\u200c': '', '\u0640': '', '\u066c': '',
};
const DIGIT = '[0-9\u06f0-\u06f9\u0660-\u0669]';
// A digit whose comma groups it with the next digit (the comma is left out), or one character the
// key changes: Persian and Arabic-Indic digits, the letters and marks above.
const FOLDED = new RegExp(`(${DIGIT}),(?=${DIGIT})|[\u06f0-\u06f9\u0660-\u0669\u064b-\u065f\u0670${Object.keys(KEY_OF).join('')}]`, 'g');

// The key's text for one character FOLDED found: a digit as its Latin digit, a letter or mark as
// KEY_OF has it, a vowel mark left out.
function keyOf(c: string): string {
  const code = c.charCodeAt(0);
  if (code >= PERSIAN_ZERO && code <= PERSIAN_ZERO + 9) return String(code - PERSIAN_ZERO);
  if (code >= ARABIC_INDIC_ZERO && code <= ARABIC_INDIC_ZERO + 9) return String(code - ARABIC_INDIC_ZERO);
  if (code >= 0x30 && code <= 0x39) return c;
  return KEY_OF[c] ?? '';
}

// A text as the searches compare it: in lower case, with Persian and Arabic-Indic digits made
// Latin, the letters of KEY_OF made one, the vowel marks, the zero-width non-joiner, the tatweel and
// the grouping marks of amounts left out (the Persian "٬" everywhere, the Latin "," between two
// digits), so that "۱۲۳" finds "123", "123" finds a Jalali date shown in Persian digits,
// "۳۰۰٬۰۰۰" as a ledger shows it finds the amount 300000, "کاظم یزدی" finds "كاظم يزدي" and
// "تامین" finds "تأمین". One pass over the text, then its lower case. The book's search_key
// (util/text.h) makes the same key; tests/data/search_keys.json holds the cases both are held to.
export function searchKey(value: unknown): string {
  const text = value === null || value === undefined ? '' : String(value);
  return text.replace(FOLDED, (c: string, grouped: string | undefined) => keyOf(grouped ?? c)).toLowerCase();
}

// Whether any of the fields holds the query, both compared as search keys.
export function fieldsMatch(fields: readonly unknown[], query: string): boolean {
  const needle = searchKey(query);
  return fields.some((field) => searchKey(field).includes(needle));
}

// Reads a value as a number the way the amount formatters accept it: numbers and numeric texts.
function readNumber(value: unknown): number | null {
  if (value === null || value === undefined) return null;
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value === 'bigint') return Number(value);
  if (typeof value === 'string') {
    const text = toLatinDigits(value.trim());
    if (text === '') return null;
    const n = Number(text);
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

// The plain decimal digits of a finite non-negative number, as its shortest round-trip text
// reads (2.675 is "2.675", never its binary neighbour 2.67499999...), without an exponent.
function decimalText(abs: number): string {
  const text = String(abs);
  const m = /^(\d+)(?:\.(\d+))?e([+-]\d+)$/.exec(text);
  if (!m) return text;
  const digits = m[1] + (m[2] ?? '');
  const point = m[1].length + Number(m[3]);
  if (point <= 0) return `0.${'0'.repeat(-point)}${digits}`;
  if (point >= digits.length) return digits + '0'.repeat(point - digits.length);
  return `${digits.slice(0, point)}.${digits.slice(point)}`;
}

// Adds one to the last digit of a digit string, carrying to the left.
function incrementDigits(digits: string): string {
  const out = digits.split('');
  for (let i = out.length - 1; i >= 0; i -= 1) {
    if (out[i] !== '9') {
      out[i] = String(Number(out[i]) + 1);
      return out.join('');
    }
    out[i] = '0';
  }
  return `1${out.join('')}`;
}

// Writes |value| rounded on its decimal value to `fractionDigits` digits, halves away from zero,
// then drops trailing fraction zeros down to `minFractionDigits`.
function plainDigits(abs: number, fractionDigits: number, minFractionDigits: number): string {
  const [intPart, fracPart = ''] = decimalText(abs).split('.');
  let kept = intPart + fracPart.slice(0, fractionDigits).padEnd(fractionDigits, '0');
  if (fracPart.length > fractionDigits && fracPart[fractionDigits] >= '5') kept = incrementDigits(kept);
  let whole = kept.slice(0, kept.length - fractionDigits) || '0';
  let fraction = kept.slice(kept.length - fractionDigits);
  whole = whole.replace(/^0+(?=\d)/, '');
  while (fraction.length > minFractionDigits && fraction.endsWith('0')) fraction = fraction.slice(0, -1);
  whole = whole.replace(/\B(?=(\d{3})+(?!\d))/g, GROUP_SEPARATOR);
  return fraction ? whole + DECIMAL_SEPARATOR + fraction : whole;
}

function persianNumberForm(n: number, maxFraction: number, minFraction: number): string {
  const body = plainDigits(Math.abs(n), maxFraction, minFraction);
  // A value that rounds to zero is written without a sign ("−۰" would read as a debt).
  const isZero = !/[1-9]/.test(body);
  return toPersianDigits(n < 0 && !isZero ? NEGATIVE_PREFIX + body : body);
}

export function formatNumber(value: unknown, decimals?: number): string {
  const n = readNumber(value);
  if (n === null) return '-';
  let digits: number;
  if (decimals === undefined || decimals === null || !Number.isFinite(decimals)) {
    digits = Math.abs(n - Math.round(n)) < 1e-9 ? 0 : 2;
  } else {
    digits = Math.min(20, Math.max(0, Math.trunc(decimals)));
  }
  return persianNumberForm(n, digits, 0);
}

export interface MoneyOptions {
  currencyLabel?: string;
  precision?: number;
}

// The money options the settings give: the currency label ("تومان" when empty), and two decimals
// only when the settings ask for them. Screens take them from useMoneyFormat.
export interface MoneyFormat {
  currencyLabel: string;
  precision: 0 | 2;
}

export function moneyFormatOf(currencyLabel: string | null | undefined, currencyPrecision: unknown): MoneyFormat {
  return { currencyLabel: currencyLabel || 'تومان', precision: currencyPrecision === 2 ? 2 : 0 };
}

// What an amount beyond the largest whole number the page holds exactly shows in place of a figure:
// the number the page received is already rounded, so no digit of it can be trusted.
export const BEYOND_EXACT_AMOUNT = 'بیش از حد قابل نمایش';

export const isBeyondExactAmount = (n: number) => Math.abs(n) > Number.MAX_SAFE_INTEGER;

export function formatMoney(value: unknown, options: MoneyOptions = {}): string {
  const n = readNumber(value);
  if (n === null) return '\u2014';
  if (isBeyondExactAmount(n)) return BEYOND_EXACT_AMOUNT;
  const label = options.currencyLabel ?? 'تومان';
  const digits = options.precision === 2 ? 2 : 0;
  const text = persianNumberForm(n, digits, digits);
  return label ? `${text} ${toPersianDigits(label)}` : text;
}

export function normalizePhone(value: unknown): string {
  if (value === null || value === undefined || value === '') return '';
  const text = String(value);
  const digits = text.replace(/[^0-9]/g, '');
  if (!digits) return text.trim();
  return digits.length === 10 && digits.startsWith('9') ? `0${digits}` : digits;
}

// What a user typed into an amount field with its digits made Latin and its group separators of
// either script, blanks and direction marks taken out.
export function amountDigits(text: string): string {
  return toLatinDigits(text)
    .replace(/[\u066c,\s\u200e\u200f]/g, '')
    .replace(/\u2212/g, '-');
}

// Turns what a user typed into an amount field into a whole number, or null when it is not one
// the page holds exactly.
export function parseAmountInput(text: string | null | undefined): number | null {
  if (text === null || text === undefined) return null;
  const cleaned = amountDigits(String(text));
  if (!/^-?\d+$/.test(cleaned)) return null;
  const n = Number(cleaned);
  return Number.isSafeInteger(n) ? n : null;
}

// The nearest whole number of what an amount field holds, 0 when it holds none: the back end reads
// amounts as integers and refuses a fraction, so a fraction is rounded here rather than sent to fail.
export function wholeAmount(value: unknown): number {
  if (value === null || value === undefined || value === '') return 0;
  const n = Number(value);
  return Number.isFinite(n) ? Math.round(n) : 0;
}

// A figure of a row as a number; a missing or unreadable one counts as 0.
export function numberOrZero(value: unknown): number {
  const n = typeof value === 'number' ? value : Number(value ?? 0);
  return Number.isFinite(n) ? n : 0;
}

// The label of a stored code in a table of labels; a code the table does not name shows as it is.
export function labelIn(table: Readonly<Record<string, string>>, code: unknown): string {
  const text = code === null || code === undefined ? '' : String(code);
  return Object.prototype.hasOwnProperty.call(table, text) ? table[text] : text;
}

function labelOf(table: ReadonlyArray<readonly [string, string]>, code: unknown): string {
  const text = code === null || code === undefined ? '' : String(code);
  if (text === '') return table[0][1];
  const row = table.find(([key]) => key === text);
  return row ? row[1] : text;
}

export const EXPENSE_STATUS_LABELS = [
  ['paid', 'پرداخت شده'],
  ['pending', 'در انتظار پرداخت'],
  ['cancelled', 'لغو شده'],
] as const;

export const INCOME_STATUS_LABELS = [
  ['received', 'دریافت شده'],
  ['pending', 'در انتظار دریافت'],
  ['cancelled', 'لغو شده'],
] as const;

export const PAYMENT_METHOD_LABELS = [
  ['cash', 'نقد'],
  ['card', 'کارت به کارت'],
  ['transfer', 'واریز بانکی'],
  ['cheque', 'چک'],
  ['credit', 'اعتباری'],
  ['other', 'سایر'],
] as const;

// Other names of stored methods: the book keeps what it was given when a record was written
// without the back end's normalising (the sample top-up's "bank_transfer"), which means the same.
const PAYMENT_METHOD_ALIASES: Readonly<Record<string, string>> = { bank_transfer: 'transfer', card_to_card: 'card' };

// The method a stored code stands for, as the back end reads it.
export function paymentMethodCode(code: unknown): string {
  const text = code === null || code === undefined ? '' : String(code);
  return Object.prototype.hasOwnProperty.call(PAYMENT_METHOD_ALIASES, text) ? PAYMENT_METHOD_ALIASES[text] : text;
}

export const expenseStatusLabel = (code: unknown) => labelOf(EXPENSE_STATUS_LABELS, code);
export const incomeStatusLabel = (code: unknown) => labelOf(INCOME_STATUS_LABELS, code);
export const paymentMethodLabel = (code: unknown) => labelOf(PAYMENT_METHOD_LABELS, paymentMethodCode(code));
