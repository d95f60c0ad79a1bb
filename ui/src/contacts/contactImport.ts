// Importing contacts from a spreadsheet, all in the page: the workbook's bytes are read, the
// columns recognised by their header texts, every sheet parsed and the fullest one taken; then each
// row adds a contact or updates the matching one (same phone, else same name) and gets its tags,
// through the contacts and tags stores, one row after another.
//
// An update keeps what the sheet leaves out: a field whose cell is empty keeps the stored value, the
// stored phones stay (the sheet's phones go first) and so do the bank accounts, which a sheet
// never carries.
//
// A header merged over several columns (as office sheets often put "تلفن" over two or three) names
// each column it covers: every number under a merged phone header is one of the contact's phones,
// up to the three a contact holds; a number past them is named in the closing message.

import type { ContactInput, Tag } from '../contract/commands';
import type { ContactRow } from './contactsStore';
import { useContactsStore } from './contactsStore';
import { useTagsStore } from '../tags/tagsStore';
import { tagNamesOf } from './tagNames';
import { toPersianDigits } from '../kit/persian';
import { MAX_TAGS, SLOTS as MAX_PHONES, cleanPhone, contactTexts } from './contactForm';

export const TEXT_FIELDS = [
  'name', 'phone_fax', 'economic_number', 'national_id', 'province', 'city', 'address_detail', 'postal_code',
  'registration_number',
] as const satisfies ReadonlyArray<keyof ContactInput>;
export type ImportTextField = (typeof TEXT_FIELDS)[number];
export type ImportField = ImportTextField | 'tags';

// `phones`: every number of the row's phone header, once each, in column order; `phone_fax` is the
// first of them.
export type ParsedRow = Record<ImportTextField, string | null> & { tags: string[]; phones: string[] };

// Fields and their header texts, in the order in which a header is tried against them.
const FIELD_ALIASES: ReadonlyArray<[ImportField, readonly string[]]> = [
  ['name', ['نام', 'نام شخص', 'نام مشتری', 'نام و نام خانوادگی']],
  ['phone_fax', ['تلفن', 'شماره تلفن', 'موبایل', 'تلفن / نمابر', 'تلفن نمابر', 'phone']],
  ['tags', ['برچسب', 'برچسب‌ها', 'برچسب ها', 'tags', 'گروه', 'گروه‌ها']],
  ['economic_number', ['شماره اقتصادی', 'کد اقتصادی']],
  ['national_id', ['کد ملی', 'شناسه ملی', 'شماره ملی', 'شماره شناسنامه / ملی']],
  ['province', ['استان']],
  ['city', ['شهر', 'شهرستان']],
  ['address_detail', ['نشانی', 'آدرس', 'آدرس کامل']],
  ['postal_code', ['کد پستی']],
  ['registration_number', ['شماره ثبت']],
];

// A header as it is compared: without byte-order, direction and zero-width non-joiner marks, white
// space squeezed and trimmed, Arabic yeh, kaf and teh marbuta made Persian. Case stays.
export function normalizeHeader(value: unknown): string {
  if (value === null || value === undefined) return '';
  return String(value)
    .replace(/^\ufeff/, '')
    .replace(/[\u200e\u200f\u202a-\u202e]/g, '')
    .replace(/\u200c/g, '')
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/ي/g, 'ی')
    .replace(/ك/g, 'ک')
    .replace(/ة/g, 'ه');
}

// A header as the aliases are looked up by: normalised, and Latin letters in lower case, so that
// "Tags" and "PHONE" are known while Persian headers compare exactly.
const aliasKey = (value: unknown) => normalizeHeader(value).replace(/[A-Z]+/g, (w) => w.toLowerCase());

const ALIAS_MAP: ReadonlyMap<string, ImportField> = new Map(
  FIELD_ALIASES.flatMap(([field, aliases]) => aliases.map((alias) => [aliasKey(alias), field] as [string, ImportField])),
);

// The field whose alias the whole header is. A header that only starts or ends with an alias
// names something else ("نام بانک" is a bank's name, not the contact's), so it is left out.
export function fieldOfHeader(header: unknown): ImportField | null {
  const key = aliasKey(header);
  return key ? ALIAS_MAP.get(key) ?? null : null;
}

export const splitTagCell = (cell: string | null): string[] =>
  cell === null ? [] : tagNamesOf(cell.split(/[\n\r,،;؛|]+/));

export type SheetCells = (string | null)[][];

// A merged range of cells, by 0-based row and column indexes into a sheet's cells, ends included.
export interface CellRange {
  top: number;
  left: number;
  bottom: number;
  right: number;
}

export interface Sheet {
  cells: SheetCells;
  merges: CellRange[];
}

export interface ParsedSheet {
  headers: string[]; // the header row's texts, normalised, empty ones left out
  dataRows: number;
  rows: ParsedRow[];
}

const HEADER_SEARCH_ROWS = 25;
const blankCell = (c: string | null | undefined) => c === null || c === undefined || c === '';

// One number written twice (in other digits or spacing) is one phone.
const phoneKey = (phone: string) => phoneDigits(phone) || phone;

// The header row is the one of the first 25 with the most recognised headers (the earliest on a
// tie, the first row when none has one); each row below it becomes a parsed row, the rightmost of
// several columns of one field that holds something winning (an empty cell never blanks what
// another column gave); rows with nothing in them are dropped. A header merged over several
// columns stands over each of them: the columns under a phone header give a phone each, and for
// any other field they are several columns of that field.
export function parseSheet(cells: SheetCells, merges: readonly CellRange[] = []): ParsedSheet {
  let headerIndex = 0;
  let best = 0;
  for (let r = 0; r < Math.min(HEADER_SEARCH_ROWS, cells.length); r++) {
    const count = (cells[r] ?? []).filter((c) => !blankCell(c) && fieldOfHeader(c) !== null).length;
    if (count > best) {
      best = count;
      headerIndex = r;
    }
  }
  const headerRow = [...(cells[headerIndex] ?? [])];
  // The columns under one header: a merged header's columns share its first column's number.
  const headerOf = headerRow.map((_, c) => c);
  for (const m of merges) {
    if (m.top > headerIndex || m.bottom < headerIndex || m.right <= m.left) continue;
    // The merged header's text is kept in the range's first cell.
    const text = cells[m.top]?.[m.left] ?? null;
    for (let c = m.left; c <= m.right; c++) {
      headerOf[c] = m.left;
      if (c > m.left || m.top < headerIndex) headerRow[c] = text;
    }
  }
  const fields = Array.from(headerRow, (h) => (blankCell(h) ? null : fieldOfHeader(h)));
  const headers = headerRow.map(normalizeHeader).filter(Boolean);
  const rows: ParsedRow[] = [];
  let dataRows = 0;
  for (const line of cells.slice(headerIndex + 1)) {
    if (!line || line.every(blankCell)) continue;
    dataRows += 1;
    const row = { tags: [], phones: [] } as unknown as ParsedRow;
    for (const f of TEXT_FIELDS) row[f] = null;
    // The header whose cells gave the phones so far: a later phone header that holds a number
    // replaces them, a later column under the same merged header adds its number.
    let phoneHeader = -1;
    fields.forEach((field, c) => {
      if (!field) return;
      const cell = blankCell(line[c]) ? null : String(line[c]);
      if (field === 'tags') {
        const names = splitTagCell(cell);
        if (names.length > 0) row.tags = names;
      } else if (field === 'phone_fax') {
        const phone = cell === null ? null : cell.trim() || null;
        if (phone === null) return;
        if (headerOf[c] !== phoneHeader) {
          phoneHeader = headerOf[c];
          row.phones = [];
        }
        if (!row.phones.some((p) => phoneKey(p) === phoneKey(phone))) row.phones.push(phone);
        row.phone_fax = row.phones[0];
      } else {
        const value = cell === null ? null : cell.trim() || null;
        if (value !== null) row[field] = value;
      }
    });
    if (TEXT_FIELDS.some((f) => row[f] !== null) || row.tags.length > 0) rows.push(row);
  }
  return { headers, dataRows, rows };
}

export const NO_DATA_MESSAGE = 'هیچ داده‌ای در فایل اکسل یافت نشد';

// The fullest sheet's rows (the first on a tie), or the failure that tells the user why none. A
// sheet comes as its cells, or with its merged ranges.
export function parseSheets(sheets: ReadonlyArray<SheetCells | Sheet>): ParsedRow[] {
  let chosen: ParsedSheet | null = null;
  for (const sheet of sheets) {
    const parsed = Array.isArray(sheet) ? parseSheet(sheet) : parseSheet(sheet.cells, sheet.merges);
    if (!chosen || parsed.rows.length > chosen.rows.length) chosen = parsed;
  }
  if (!chosen || chosen.dataRows === 0) throw new Error(NO_DATA_MESSAGE);
  if (chosen.rows.length === 0) {
    const read = chosen.headers.length > 0 ? `سرستون‌های خوانده‌شده: «${chosen.headers.join('، ')}». ` : '';
    throw new Error(
      `${read}ستون‌های مورد انتظار: نام، تلفن، برچسب (و سایر فیلدهای اختیاری). ردیف اول باید عنوان ستون‌ها باشد.`,
    );
  }
  return chosen.rows;
}

export const BAD_BYTES_MESSAGE = 'فرمت بایت فایل نامعتبر است';
export const OLD_EXCEL_MESSAGE =
  'فایل‌های xls (قالب قدیمی اکسل) خوانده نمی‌شوند. فایل را در اکسل با قالب xlsx ذخیره کنید و دوباره انتخاب کنید.';

function base64Bytes(text: string): Uint8Array {
  let binary: string;
  try {
    binary = atob(text.trim());
  } catch {
    throw new Error(BAD_BYTES_MESSAGE);
  }
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

// The file's bytes as the command gives them (an array of numbers), as a buffer, as an object
// holding such an array under `data`, or as base64 text.
export function bytesOf(value: unknown): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (Array.isArray(value)) {
    if (!value.every((b) => Number.isInteger(b) && b >= 0 && b <= 255)) throw new Error(BAD_BYTES_MESSAGE);
    return Uint8Array.from(value as number[]);
  }
  if (typeof value === 'string') return base64Bytes(value);
  if (value && typeof value === 'object' && 'data' in value) {
    const data = (value as { data: unknown }).data;
    if (Array.isArray(data) || data instanceof Uint8Array || data instanceof ArrayBuffer) return bytesOf(data);
  }
  throw new Error(BAD_BYTES_MESSAGE);
}

// The older binary workbook (a compound document) starts with these eight bytes; the spreadsheet
// reader takes only the zipped form, so such a file is named for what it is.
const COMPOUND_FILE_SIGNATURE = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];

export const isOldExcel = (bytes: Uint8Array, path = '') =>
  /\.xls$/i.test(path) || COMPOUND_FILE_SIGNATURE.every((b, i) => bytes[i] === b);

type FormatToken = { kind: 'text'; text: string } | { kind: 'whole' | 'fraction'; digit: '0' | '#' | '?' } | { kind: 'point' };

// The pieces of a number format's section: digit places, the decimal point, and the text shown
// around them; null for what a sheet does not give a code or a phone (dates, times, percentages,
// exponents, fractions, scaling, conditions).
function formatTokens(section: string): { tokens: FormatToken[]; grouped: boolean } | null {
  const tokens: FormatToken[] = [];
  let grouped = false;
  let afterPoint = false;
  for (let i = 0; i < section.length; i += 1) {
    const c = section[i];
    if (c === '"') {
      const end = section.indexOf('"', i + 1);
      if (end < 0) return null;
      tokens.push({ kind: 'text', text: section.slice(i + 1, end) });
      i = end;
    } else if (c === '\\') {
      tokens.push({ kind: 'text', text: section[i + 1] ?? '' });
      i += 1;
    } else if (c === '[') {
      const end = section.indexOf(']', i);
      // A colour or a locale ("[Red]", "[$-409]") changes no digit; a condition does.
      if (end < 0 || /^[<>=]/.test(section.slice(i + 1))) return null;
      i = end;
    } else if (c === '_' || c === '*') {
      i += 1; // room for a character, or a fill: nothing a cell's text holds
    } else if (c === '0' || c === '#' || c === '?') {
      tokens.push({ kind: afterPoint ? 'fraction' : 'whole', digit: c });
    } else if (c === '.') {
      if (afterPoint) return null;
      afterPoint = true;
      tokens.push({ kind: 'point' });
    } else if (c === ',') {
      // Between two digit places: thousands grouping; after the last one: scaling.
      const before = tokens.length > 0 && tokens[tokens.length - 1].kind === 'whole';
      if (!before || !/^[0#?]/.test(section.slice(i + 1))) return null;
      grouped = true;
    } else if (/[\s$\-+/():!^&'~{}<>=]/.test(c)) {
      tokens.push({ kind: 'text', text: c });
    } else {
      return null;
    }
  }
  return tokens.some((t) => t.kind === 'whole' || t.kind === 'fraction') ? { tokens, grouped } : null;
}

// A number as a sheet shows it under its number format, for the formats of digits that keep a
// phone's or an id's leading zeros ("00000000000", "0000000000") and their like: "#", "?", grouping,
// a decimal point and text around them. null when the format is the general one or another kind:
// the cell is then read as its number.
export function shownNumber(value: number, format: string | null | undefined): string | null {
  const sections = String(format ?? '').split(';');
  // A format of several sections shows negative numbers and zero its own way: only a positive
  // number is read through its first section.
  if (sections.length > 1 && !(value > 0)) return null;
  const parsed = formatTokens(sections[0].trim());
  if (!parsed || !Number.isFinite(value) || Math.abs(value) >= 1e21) return null;
  const { tokens, grouped } = parsed;
  const places = tokens.filter((t) => t.kind === 'fraction').length;
  const [wholeDigits, fractionDigits = ''] = Math.abs(value).toFixed(places).split('.');
  let digits = wholeDigits === '0' ? '' : wholeDigits;
  if (grouped) {
    // Grouping puts its marks among the digits: digit places with text between them are not read.
    const whole = tokens.map((t, i) => (t.kind === 'whole' ? i : -1)).filter((i) => i >= 0);
    if (tokens.slice(whole[0], whole[whole.length - 1]).some((t) => t.kind === 'text')) return null;
  }
  // The whole part fills its places from the right; the leftmost place takes every digit left over.
  const out: string[] = new Array(tokens.length).fill('');
  const wholePlaces = tokens.map((t, i) => (t.kind === 'whole' ? i : -1)).filter((i) => i >= 0);
  for (let k = wholePlaces.length - 1; k >= 0; k -= 1) {
    const place = tokens[wholePlaces[k]] as { digit: string };
    let shown = digits ? digits[digits.length - 1] : place.digit === '0' ? '0' : place.digit === '?' ? ' ' : '';
    digits = digits.slice(0, -1);
    if (k === 0) {
      shown = digits + shown;
      digits = '';
    }
    out[wholePlaces[k]] = shown;
  }
  if (grouped && wholePlaces.length > 0) {
    const first = wholePlaces[0];
    const joined = wholePlaces.map((i) => out[i]).join('');
    wholePlaces.forEach((i) => { out[i] = ''; });
    out[first] = joined.replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  }
  // The fraction's places left to right; the trailing zeros of "#" places are not shown.
  let fraction = fractionDigits;
  const fractionPlaces = tokens.map((t, i) => (t.kind === 'fraction' ? i : -1)).filter((i) => i >= 0);
  for (let k = fractionPlaces.length - 1; k >= 0 && fraction.endsWith('0'); k -= 1) {
    const digit = (tokens[fractionPlaces[k]] as { digit: string }).digit;
    if (digit === '0') break;
    fraction = fraction.slice(0, -1);
    out[fractionPlaces[k]] = digit === '?' ? ' ' : '';
    fractionPlaces.splice(k, 1);
  }
  fractionPlaces.forEach((i, k) => { out[i] = fraction[k] ?? ''; });
  tokens.forEach((t, i) => {
    if (t.kind === 'text') out[i] = t.text;
    else if (t.kind === 'point') out[i] = '.';
  });
  const text = out.join('');
  return value < 0 && sections.length === 1 ? `-${text}` : text;
}

// A cell's text as the sheet shows it: a number through its number format (a phone kept as the
// number 9121112233 under the format "00000000000" reads "09121112233"), dates as their day,
// "YYYY-MM-DD".
function cellText(cell: { value: unknown; text: string; numFmt?: string }): string | null {
  const v = cell.value;
  if (v === null || v === undefined) return null;
  if (v instanceof Date) return Number.isNaN(v.getTime()) ? null : v.toISOString().slice(0, 10);
  const result = typeof v === 'object' && v !== null ? (v as { result?: unknown }).result : undefined;
  const number = typeof v === 'number' ? v : typeof result === 'number' ? result : null;
  if (number !== null) {
    const shown = shownNumber(number, cell.numFmt);
    if (shown !== null) return shown.trim() === '' ? null : shown;
  }
  const t = cell.text;
  return t === undefined || t === null || t === '' ? null : String(t);
}

// Every sheet of the workbook as rows of cell texts, with its merged ranges (each cell of a range
// names its first cell as its master).
export async function workbookSheets(bytes: Uint8Array): Promise<Sheet[]> {
  const ExcelJS = (await import('exceljs')).default;
  const workbook = new ExcelJS.Workbook();
  await workbook.xlsx.load(bytes as unknown as ArrayBuffer);
  if (workbook.worksheets.length === 0) throw new Error('هیچ برگه‌ای در فایل یافت نشد');
  return workbook.worksheets.map((ws) => {
    const rows: SheetCells = [];
    const merges = new Map<string, CellRange>();
    const width = ws.columnCount;
    for (let r = 1; r <= ws.rowCount; r++) {
      const row = ws.getRow(r);
      const line: (string | null)[] = [];
      for (let c = 1; c <= width; c++) {
        const cell = row.getCell(c);
        line.push(cellText(cell as unknown as { value: unknown; text: string; numFmt?: string }));
        if (!cell.isMerged) continue;
        const master = cell.master; // its row and column are typed as text, held as numbers
        const range = merges.get(master.address) ?? { top: r - 1, left: c - 1, bottom: r - 1, right: c - 1 };
        range.top = Math.min(range.top, Number(master.row) - 1);
        range.left = Math.min(range.left, Number(master.col) - 1);
        range.bottom = Math.max(range.bottom, r - 1);
        range.right = Math.max(range.right, c - 1);
        merges.set(master.address, range);
      }
      rows.push(line);
    }
    return { cells: rows, merges: [...merges.values()] };
  });
}

// The parsed rows of a file's bytes; fails with the text to show.
export async function parseWorkbook(raw: unknown, path = ''): Promise<ParsedRow[]> {
  const bytes = bytesOf(raw);
  if (isOldExcel(bytes, path)) throw new Error(OLD_EXCEL_MESSAGE);
  return parseSheets(await workbookSheets(bytes));
}

export interface PreparedContact {
  position: number;
  contact: ContactInput & Required<Pick<ContactInput, 'tags'>>;
  // The row's numbers past the three phones a contact holds.
  unkeptPhones: string[];
}

export interface InvalidRow {
  position: number;
  message: string;
}

export function prepareRows(rows: readonly ParsedRow[]): { prepared: PreparedContact[]; invalid: InvalidRow[] } {
  const prepared: PreparedContact[] = [];
  const invalid: InvalidRow[] = [];
  rows.forEach((row, i) => {
    const position = i + 1;
    if (!row.name) {
      invalid.push({ position, message: 'نام شخص خالی است' });
      return;
    }
    // The row's phones go as the contact's phone list, cleaned as the form cleans a phone it sends;
    // the first is the main phone.
    const phones = cleanPhones(row.phones);
    const contact: PreparedContact['contact'] = {
      name: row.name,
      tags: [...row.tags],
      phone_fax: phones[0] ?? null,
      ...contactTexts((f) => row[f] || null),
      phones: phones.slice(0, MAX_PHONES),
    };
    prepared.push({ position, contact, unkeptPhones: phones.slice(MAX_PHONES) });
  });
  return { prepared, invalid };
}

// The phones of a row or a stored contact, cleaned (cleanPhone), the empty ones left out.
const cleanPhones = (phones: readonly unknown[]) => phones.map(cleanPhone).filter(Boolean);

// The digits of a cleaned phone, Persian and Arabic-Indic ones made Latin; every other character
// dropped. Phones compare by them.
export const phoneDigits = (value: unknown): string => cleanPhone(value).replace(/[^0-9]/g, '');

// Two contacts are one when their phones share at least 8 digits, else when their names match in
// any case and spacing.
export function duplicateKey(contact: { phone_fax?: string | null; name?: string | null }): string {
  const digits = phoneDigits(contact.phone_fax);
  if (digits.length >= 8) return `phone:${digits}`;
  return `name:${String(contact.name ?? '').trim().toLowerCase().replace(/\s+/g, ' ')}`;
}

const stored = (v: unknown) => (typeof v === 'string' && v.trim() ? v.trim() : null);

// The update of an existing contact from a row: the row's values where it has them, the stored
// ones where its cells are empty; the row's phones first among the stored phones (at most three),
// every one of them cleaned as the form sends a phone; the stored bank accounts as they are.
export function mergedUpdate(existing: ContactRow, row: ContactInput): ContactInput {
  const storedPhones = cleanPhones(Array.isArray(existing.phones) ? existing.phones : []);
  const main = cleanPhone(existing.phone_fax) || null;
  const phones = storedPhones.length > 0 ? storedPhones : main ? [main] : [];
  const rowPhones = cleanPhones(row.phones ?? []);
  const rowPhone = cleanPhone(row.phone_fax);
  if (rowPhones.length === 0 && rowPhone) rowPhones.push(rowPhone);
  const given = new Set(rowPhones.map(phoneDigits));
  return {
    name: row.name,
    ...contactTexts((f) => stored(row[f]) ?? stored(existing[f])),
    phones: (rowPhones.length > 0 ? [...rowPhones, ...phones.filter((p) => !given.has(phoneDigits(p)))] : phones).slice(0, MAX_PHONES),
    phone_fax: rowPhones.length > 0 ? rowPhones[0] : main,
    bank_accounts: (Array.isArray(existing.bank_accounts) ? existing.bank_accounts : []).map((a) => ({ ...a })),
  } satisfies ContactInput;
}

export interface ImportOptions {
  skipDuplicates: boolean;
  mergeTags: boolean;
}

export interface ImportCounts {
  added: number;
  updated: number;
  skipped: number;
  invalid: number;
  // The numbers of the rows added or updated that were past a contact's three phones.
  unkeptPhones: Array<{ name: string; phones: string[] }>;
}

export const IMPORT_FAILED_MESSAGE = 'ورود از اکسل ناموفق بود';

// The tags as the import knows them: read once when it starts, read again only after it added one.
interface TagBook {
  tags: Tag[];
}

// Gives the contact the names (the first six, once each), creating the tags it lacks. A contact
// just added has no tags to clear, so an empty list sends nothing for it.
async function applyTagNames(book: TagBook, contactId: number, names: readonly string[], added: boolean): Promise<void> {
  const wanted = tagNamesOf([...names]).slice(0, MAX_TAGS);
  const contacts = useContactsStore.getState();
  if (wanted.length === 0) {
    if (!added) await contacts.setContactTags(contactId, []);
    return;
  }
  const ids: number[] = [];
  for (const name of wanted) {
    let tag = book.tags.find((t) => t.name === name);
    if (!tag) {
      book.tags = await useTagsStore.getState().addTag(name);
      tag = book.tags.find((t) => t.name === name);
    }
    if (tag && !ids.includes(tag.id)) ids.push(tag.id);
  }
  await contacts.setContactTags(contactId, ids.slice(0, MAX_TAGS));
}

// How far an import has come: rows done (added, updated or skipped) of the prepared rows.
export type ImportProgress = (done: number, total: number) => void;

// Imports the prepared rows in file order. The contact list is not read again after each row: the
// import keeps its own view of the contacts it met (stored ones as listed when it began, each as it
// wrote it), and the caller reads the list once at the end. `onProgress` hears 0 first, then each
// row done. A failure stops the import with the rows before it imported; the caller shows its text.
export async function importContacts(
  prepared: readonly PreparedContact[], invalidCount: number, options: ImportOptions, onProgress?: ImportProgress,
): Promise<ImportCounts> {
  const store = () => useContactsStore.getState();
  const quiet = { readList: false };
  const known = new Map<string, ContactRow>();
  for (const c of store().contacts) known.set(duplicateKey(c), c);
  const seen = new Set<string>();
  const counts: ImportCounts = { added: 0, updated: 0, skipped: 0, invalid: invalidCount, unkeptPhones: [] };
  const tagBook: TagBook = { tags: await useTagsStore.getState().fetchTags() };
  const total = prepared.length;

  const noteUnkept = (name: string, phones: readonly string[]) => {
    if (phones.length > 0) counts.unkeptPhones.push({ name, phones: [...phones] });
  };

  for (const [done, { contact, unkeptPhones }] of prepared.entries()) {
    onProgress?.(done, total);
    const key = duplicateKey(contact);
    if (seen.has(key) && options.skipDuplicates) {
      counts.skipped += 1;
      continue;
    }
    seen.add(key);
    const existing = known.get(key);
    if (existing) {
      if (options.skipDuplicates) {
        counts.skipped += 1;
        continue;
      }
      const names = options.mergeTags ? tagNamesOf([...tagNamesOf(existing.tags), ...contact.tags]) : contact.tags;
      const update = mergedUpdate(existing, contact);
      await store().updateContact(existing.id, update, quiet);
      await applyTagNames(tagBook, existing.id, names, false);
      known.set(key, { ...existing, ...update, id: existing.id, name: update.name, tags: names } as ContactRow);
      counts.updated += 1;
      noteUnkept(contact.name, unkeptPhones);
      continue;
    }
    const id = await store().addContact(contact, quiet);
    await applyTagNames(tagBook, id, contact.tags, true);
    known.set(key, { ...contact, id, bank_accounts: [] } as ContactRow);
    counts.added += 1;
    noteUnkept(contact.name, unkeptPhones);
  }
  onProgress?.(total, total);
  return counts;
}

// The closing message: a success when anything was added or updated, else a warning; also a
// warning when some of the sheet's phones were not kept, which it names with their contacts.
export function importResultMessage(counts: ImportCounts): { kind: 'success' | 'warning'; text: string } {
  const parts: string[] = [];
  if (counts.added > 0) parts.push(`${toPersianDigits(counts.added)} شخص اضافه شد`);
  if (counts.updated > 0) parts.push(`${toPersianDigits(counts.updated)} شخص به‌روزرسانی شد`);
  if (counts.skipped > 0) parts.push(`${toPersianDigits(counts.skipped)} تکراری رد شد`);
  if (counts.invalid > 0) parts.push(`${toPersianDigits(counts.invalid)} ردیف نامعتبر`);
  const unkept = counts.unkeptPhones;
  const unkeptCount = unkept.reduce((n, u) => n + u.phones.length, 0);
  if (unkeptCount > 0) {
    const named = unkept.map((u) => `${u.name} (${u.phones.join('، ')})`).join('؛ ');
    parts.push(`${toPersianDigits(unkeptCount)} تلفن بیش از سه تلفن هر شخص ثبت نشد: ${named}`);
  }
  if (counts.added === 0 && counts.updated === 0) {
    return { kind: 'warning', text: parts.length > 0 ? parts.join(' — ') : 'هیچ شخص جدیدی اضافه نشد' };
  }
  return { kind: unkeptCount > 0 ? 'warning' : 'success', text: parts.join(' — ') };
}
