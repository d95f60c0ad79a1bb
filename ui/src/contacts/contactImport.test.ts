import ExcelJS from 'exceljs';
import {
  OLD_EXCEL_MESSAGE, bytesOf, duplicateKey, fieldOfHeader, importContacts, importResultMessage, mergedUpdate,
  normalizeHeader, parseSheets, parseWorkbook, prepareRows, shownNumber, type ImportCounts, type SheetCells,
} from './contactImport';
import { contactInputOf, emptyFormValues } from './contactForm';
import { useContactsStore, type ContactRow } from './contactsStore';
import type { Tag } from '../contract/commands';
import { useTagsStore } from '../tags/tagsStore';
import { fakeBridge, type Args } from '../test/fakeBridge';
import { plain } from '../test/text';

const ZWNJ = '\u200c';

test('headers map to their fields only as a whole alias after normalisation, English ones in any case', () => {
  const cases: Array<[unknown, string | null]> = [
    ['نام', 'name'],
    ['  نام   و  نام خانوادگی ', 'name'],
    ['نام بانک', null], // a bank's name is no contact's name
    ['نام پدر', null],
    ['\ufeffتلفن', 'phone_fax'],
    ['شماره تلفن همراه', null],
    ['تلفن / نمابر', 'phone_fax'],
    ['Phone', 'phone_fax'],
    ['PHONE', 'phone_fax'],
    ['phone', 'phone_fax'],
    ['Tags', 'tags'],
    ['phone number', null],
    [`برچسب${ZWNJ}ها`, 'tags'],
    ['برچسبها', 'tags'],
    ['گروه‌ها', 'tags'],
    ['كد ملي', 'national_id'], // Arabic kaf and yeh
    ['\u200fکد پستی\u200e', 'postal_code'],
    ['کد پستی قدیم', null],
    ['شهر', 'city'],
    ['شهرستان', 'city'],
    ['آدرس کامل', 'address_detail'],
    ['کد اقتصادی', 'economic_number'],
    ['شماره ثبت', 'registration_number'],
    ['توضیحات', null],
    ['', null],
    [null, null],
  ];
  for (const [header, field] of cases) expect(fieldOfHeader(header), String(header)).toBe(field);
  expect(normalizeHeader('\u202bشماره\u202c  اقتصادي\u0629')).toBe('شماره اقتصادیه');
});

const row = (name: string | null, phone: string | null = null, tags: string[] = []) => ({
  name, phone_fax: phone, economic_number: null, national_id: null, province: null, city: null, address_detail: null,
  postal_code: null, registration_number: null, tags, phones: phone ? [phone] : [],
});

test('the header row is found among the first rows and the fullest sheet wins', () => {
  const titled: SheetCells = [
    ['فهرست مشتریان', null, null],
    [null, null, null],
    ['نام', 'تلفن', 'برچسب'],
    ['علی', '0912 111 2222', 'الف، ب\nج'],
    [null, null, null],
    ['  ', null, 'الف|الف'],
  ];
  const short: SheetCells = [['نام'], ['یک']];
  const unknown: SheetCells = [['ستون ۱', 'ستون ۲'], ['x', 'y'], ['z', 'w'], ['q', 'r']];
  expect(parseSheets([short, titled, unknown])).toEqual([row('علی', '0912 111 2222', ['الف', 'ب', 'ج']), row(null, null, ['الف'])]);
  // On a tie the first sheet in the workbook is taken.
  expect(parseSheets([short, [['نام'], ['دو']]])).toEqual([row('یک')]);
  // Of two columns for one field the rightmost that holds something wins: an empty cell loses no name.
  expect(parseSheets([[['نام', 'نام مشتری', 'شهر'], ['الف', null, 'تبریز'], ['ب', 'پ', null]]])).toEqual([
    { ...row('الف'), city: 'تبریز' },
    row('پ'),
  ]);
  // A bank's name beside the contact's is not read as the contact's name, whether or not it is filled.
  const banked: SheetCells = [['نام', 'تلفن', 'نام بانک', 'شماره کارت'], ['حسن کریمی', '09121112233', 'بانک ملت', '6037'], ['زهرا', null, null, null]];
  expect(parseSheets([banked])).toEqual([row('حسن کریمی', '09121112233'), row('زهرا')]);
});

test('a file without data or without a known column says what it read', () => {
  const cases: Array<[SheetCells[], string]> = [
    [[], 'هیچ داده‌ای در فایل اکسل یافت نشد'],
    [[[['نام', 'تلفن']]], 'هیچ داده‌ای در فایل اکسل یافت نشد'],
    [[[['ستون الف', null, 'ب'], ['1', '2', '3']]], 'سرستون‌های خوانده‌شده: «ستون الف، ب». ستون‌های مورد انتظار: نام، تلفن، برچسب (و سایر فیلدهای اختیاری). ردیف اول باید عنوان ستون‌ها باشد.'],
  ];
  for (const [sheets, text] of cases) expect(() => parseSheets(sheets)).toThrow(text);
});

async function workbookBytes(sheets: Record<string, unknown[][]>): Promise<Uint8Array> {
  const workbook = new ExcelJS.Workbook();
  for (const [name, rows] of Object.entries(sheets)) workbook.addWorksheet(name).addRows(rows);
  return new Uint8Array((await workbook.xlsx.writeBuffer()) as ArrayBuffer);
}

test('a workbook is read from any form of its bytes; the older binary format is named, not read', async () => {
  const bytes = await workbookBytes({ خالی: [], اشخاص: [['نام', 'تلفن', 'کد ملی'], ['رضا', 9121234567, '00123']] });
  const expected = [{ ...row('رضا', '9121234567'), national_id: '00123' }];
  for (const form of [bytes, Array.from(bytes), { data: Array.from(bytes) }, btoa(String.fromCharCode(...bytes))]) {
    expect(await parseWorkbook(form)).toEqual(expected);
  }
  await expect(parseWorkbook({ size: 3 })).rejects.toThrow('فرمت بایت فایل نامعتبر است');
  const compound = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1, 0, 0];
  await expect(parseWorkbook(compound, '/tmp/old.dat')).rejects.toThrow(OLD_EXCEL_MESSAGE);
  await expect(parseWorkbook(bytes, '/home/u/CONTACTS.XLS')).rejects.toThrow(OLD_EXCEL_MESSAGE);
  expect(() => bytesOf([1, 256])).toThrow('فرمت بایت فایل نامعتبر است');
});

test('numbers read as their cells show them: phones and ids kept as numbers under a format of zeros keep their leading zeros', async () => {
  // Written by the spreadsheet library as an office program keeps such a sheet: numbers, each with
  // its number format.
  const workbook = new ExcelJS.Workbook();
  const sheet = workbook.addWorksheet('اشخاص');
  sheet.addRow(['نام', 'تلفن', 'کد ملی', 'کد پستی', 'شماره ثبت']);
  const cells: Array<[string, Array<[number, string | undefined]>]> = [
    ['رضا', [[9121112233, '00000000000'], [12345678, '0000000000'], [1234567890, '0000000000'], [4567, '"ث-"0']]],
    ['مینا', [[9350001122, '0###########'], [123456789, 'General'], [6135, undefined], [1234567, '#,##0']]],
  ];
  for (const [name, values] of cells) {
    const row = sheet.addRow([name, ...values.map(([v]) => v)]);
    values.forEach(([, format], i) => {
      if (format) row.getCell(i + 2).numFmt = format;
    });
  }
  const bytes = new Uint8Array((await workbook.xlsx.writeBuffer()) as ArrayBuffer);
  const rows = await parseWorkbook(bytes);
  expect(rows.map((r) => [r.name, r.phone_fax, r.national_id, r.postal_code, r.registration_number])).toEqual([
    ['رضا', '09121112233', '0012345678', '1234567890', 'ث-4567'],
    ['مینا', '09350001122', '123456789', '6135', '1,234,567'],
  ]);
});

test('a header merged over several columns names each column it covers: every phone under it is kept', async () => {
  // Stored as a spreadsheet program stores a merged header: the range among the sheet's merges, the
  // text in the range's first cell only.
  const workbook = new ExcelJS.Workbook();
  const sheet = workbook.addWorksheet('اشخاص');
  sheet.addRows([
    ['فهرست اشخاص'],
    ['نام', 'تلفن', null, null, null, 'شهر', null],
    ['علی', '02188887777', '09132223344', null, null, 'یزد', 'میبد'],
    ['مینا', null, '09121112233', '0912 111 2233', null, 'کرج', null],
    ['رضا', '1', '2', '3', '4', null, null],
  ]);
  sheet.mergeCells('A1:G1');
  sheet.mergeCells('B2:E2');
  sheet.mergeCells('F2:G2');
  const bytes = new Uint8Array((await workbook.xlsx.writeBuffer()) as ArrayBuffer);
  const rows = await parseWorkbook(bytes);
  // Another field under a merged header goes as duplicate columns do: the rightmost filled cell.
  expect(rows.map((r) => [r.name, r.phone_fax, r.phones, r.city])).toEqual([
    ['علی', '02188887777', ['02188887777', '09132223344'], 'میبد'],
    ['مینا', '09121112233', ['09121112233'], 'کرج'], // one number written twice is one phone
    ['رضا', '1', ['1', '2', '3', '4'], null],
  ]);
  // The same from cells that leave the merged header's other cells empty; a later phone header
  // that holds a number still wins over the merged one, as of two phone columns the rightmost.
  const sheet2: SheetCells = [['نام', 'تلفن', null, 'موبایل'], ['الف', '1', '2', null], ['ب', '1', '2', '3']];
  expect(parseSheets([{ cells: sheet2, merges: [{ top: 0, left: 1, bottom: 0, right: 2 }] }]).map((r) => r.phones))
    .toEqual([['1', '2'], ['3']]);

  // The contact keeps three phones; the fourth is named in the closing message.
  const book = fakeBook([]);
  useContactsStore.setState({ contacts: [] });
  useTagsStore.setState({ tags: [] });
  const { prepared, invalid } = prepareRows(rows);
  const counts = await importContacts(prepared, invalid.length, { skipDuplicates: true, mergeTags: true });
  expect(book.list().map((c) => [c.name, c.phone_fax, c.phones])).toEqual([
    ['علی', '02188887777', ['02188887777', '09132223344']],
    ['مینا', '09121112233', ['09121112233']], // a single phone is the phone list's one
    ['رضا', '1', ['1', '2', '3']],
  ]);
  const m = importResultMessage(counts);
  expect([m.kind, plain(m.text)]).toEqual(['warning', '۳ شخص اضافه شد — ۱ تلفن بیش از سه تلفن هر شخص ثبت نشد: رضا (4)']);
});

test.each([
  [9121112233, '00000000000', '09121112233'],
  [5, '000', '005'],
  [1234, '0000', '1234'],
  [123456, '000', '123456'],
  [0, '#', ''], // shown as an empty cell
  [9121112233, '(0###) ###-####', '(0912) 111-2233'],
  [1234567.5, '#,##0.00', '1,234,567.50'],
  [2.5, '0.##', '2.5'],
  [3, '0.##', '3.'],
  [-42, '0000', '-0042'],
  [42, '0000;(0000)', '0042'],
  [-42, '0000;(0000)', null],
  [7, '[Blue]000', '007'],
  [45000, 'yyyy-mm-dd', null],
  [0.25, '0%', null],
  [12345, '0.00E+00', null],
  [12345, '#,##0,', null],
  [12, '[<100]000;0', null],
  [12, 'General', null],
  [12, '@', null],
  [12, undefined, null],
] as const)('shownNumber(%j, %j) = %j', (value, format, expected) => {
  expect(shownNumber(value, format)).toBe(expected);
});

test('duplicate keys: eight digits or more of the phone, in any script, else the name', () => {
  const cases: Array<[string | null, string, string]> = [
    ['۰۹۱۲-۱۲۳-۴۵۶۷', 'x', 'phone:09121234567'],
    ['٠٩١٢١٢٣٤٥٦٧', 'x', 'phone:09121234567'],
    ['0912 123 4567', 'x', 'phone:09121234567'],
    ['1234567', '  Ali   REZAEI ', 'name:ali rezaei'],
    [null, 'حسن', 'name:حسن'],
  ];
  for (const [phone, name, key] of cases) expect(duplicateKey({ phone_fax: phone, name }), String(phone)).toBe(key);
});

test('a sheet phone is stored as the form stores the same number typed: in the phone list, cleaned', async () => {
  const typed = ['۰۲۱۸۸۷۷۶۶۵۵', '0912-333-4455', '(021) 4455 6677', '٠٩١٣ ٣٣٣ ٤٤٥٥'];
  const book = fakeBook([]);
  useContactsStore.setState({ contacts: [] });
  useTagsStore.setState({ tags: [] });
  await importContacts(prepareRows(typed.map((phone, i) => row(`شخص ${i}`, phone))).prepared, 0, { skipDuplicates: true, mergeTags: true });
  expect(book.list().map((c) => [c.phone_fax, c.phones])).toEqual([
    ['02188776655', ['02188776655']], ['09123334455', ['09123334455']], ['02144556677', ['02144556677']],
    ['09133334455', ['09133334455']],
  ]);
  for (const [i, phone] of typed.entries()) {
    const form = emptyFormValues(`شخص ${i}`);
    form.phones[0] = phone;
    expect(contactInputOf(form).phones, phone).toEqual(book.list()[i].phones);
  }
  // A stored number written otherwise in the sheet is a duplicate.
  const again = fakeBook([{ id: 1, name: 'الف', phone_fax: '09123334455', phones: ['09123334455'] }]);
  useContactsStore.setState({ contacts: again.list() });
  const counts = await importContacts(prepareRows([row('ب', '۰۹۱۲ ۳۳۳-۴۴۵۵')]).prepared, 0, { skipDuplicates: true, mergeTags: true });
  expect([counts.added, counts.skipped]).toEqual([0, 1]);
});

const stored: ContactRow = {
  id: 4, name: 'شرکت آفتاب', economic_number: '111', national_id: '222', province: 'فارس', city: 'شیراز',
  address_detail: 'خیابان زند', postal_code: '1234567890', registration_number: '99', phone_fax: '07111111111',
  phones: ['07111111111', '09170000000'], bank_accounts: [{ bank_name: 'ملت', holder_name: 'آفتاب', card_number: null, sheba_number: null, account_number: '5' }],
  tags: ['عمده'],
};

test('an update keeps what the sheet leaves empty and puts the sheet phone first', () => {
  const cases: Array<[string, Record<string, string | null>, Partial<Record<string, unknown>>]> = [
    ['empty cells keep every stored value', {},
      { city: 'شیراز', postal_code: '1234567890', phone_fax: '07111111111', phones: ['07111111111', '09170000000'] }],
    ['filled cells replace', { city: 'مرودشت', national_id: '333' }, { city: 'مرودشت', national_id: '333', province: 'فارس' }],
    ['a new phone goes first', { phone_fax: '09121234567' },
      { phone_fax: '09121234567', phones: ['09121234567', '07111111111', '09170000000'] }],
    ['a stored phone written otherwise moves first, once, cleaned', { phone_fax: '۰۹۱۷-۰۰۰-۰۰۰۰' },
      { phone_fax: '09170000000', phones: ['09170000000', '07111111111'] }],
  ];
  for (const [label, cells, expected] of cases) {
    const update = mergedUpdate(stored, { name: 'آفتاب نو', ...cells });
    expect(update.name, label).toBe('آفتاب نو');
    expect(update.bank_accounts, label).toEqual(stored.bank_accounts);
    expect(update, label).toMatchObject(expected);
  }
  // Three stored phones and a new one: the oldest last one gives way.
  const full = { ...stored, phones: ['1', '2', '3'] };
  expect(mergedUpdate(full, { name: 'x', phone_fax: '4' }).phones).toEqual(['4', '1', '2']);
  // A stored contact with its main phone and no list of phones.
  expect(mergedUpdate({ id: 1, name: 'x', phone_fax: '021555' }, { name: 'x' })).toMatchObject({ phone_fax: '021555', phones: ['021555'] });
});

test('rows without a name are counted invalid; the closing message names every count', () => {
  const { prepared, invalid } = prepareRows([row('الف', '1'), row(null, '2'), row('ب')]);
  expect(prepared.map((p) => [p.position, p.contact.name, p.contact.phone_fax])).toEqual([[1, 'الف', '1'], [3, 'ب', null]]);
  expect(invalid).toEqual([{ position: 2, message: 'نام شخص خالی است' }]);
  const unkept = [{ name: 'علی', phones: ['09150000004', '09150000005'] }, { name: 'مینا', phones: ['021-4'] }];
  const cases: Array<[[number, number, number, number], ImportCounts['unkeptPhones'], string, string]> = [
    [[2, 1, 3, 1], [], 'success', '۲ شخص اضافه شد — ۱ شخص بهروزرسانی شد — ۳ تکراری رد شد — ۱ ردیف نامعتبر'],
    [[0, 0, 3, 0], [], 'warning', '۳ تکراری رد شد'],
    [[0, 0, 0, 0], [], 'warning', 'هیچ شخص جدیدی اضافه نشد'],
    [[1, 1, 0, 0], unkept, 'warning',
      '۱ شخص اضافه شد — ۱ شخص بهروزرسانی شد — ۳ تلفن بیش از سه تلفن هر شخص ثبت نشد: علی (09150000004، 09150000005)؛ مینا (021-4)'],
  ];
  for (const [[added, updated, skipped, inv], unkeptPhones, kind, text] of cases) {
    const m = importResultMessage({ added, updated, skipped, invalid: inv, unkeptPhones });
    expect([m.kind, plain(m.text)]).toEqual([kind, text]);
  }
});

// A small back end: contacts with their tags by name, tags by id.
function fakeBook(initial: ContactRow[], initialTags: string[] = []) {
  const contacts = initial.map((c) => ({ ...c }));
  const tags: Tag[] = initialTags.map((name, i) => ({ id: i + 1, name, created_at: '' }));
  const tagIdsOf = new Map<number, number[]>(contacts.map((c) => [c.id, (c.tags ?? []).map((n) => tags.find((t) => t.name === n)!.id)]));
  const list = () => contacts.map((c) => ({ ...c, tags: (tagIdsOf.get(c.id) ?? []).map((id) => tags.find((t) => t.id === id)!.name) }));
  const calls = fakeBridge({
    get_contacts: list,
    add_contact: ({ contact }: Args) => {
      const id = 100 + contacts.length;
      contacts.push({ ...(contact as ContactRow), id });
      return id;
    },
    update_contact: ({ id, contact }: Args) => {
      const i = contacts.findIndex((c) => c.id === id);
      contacts[i] = { ...(contact as ContactRow), id: id as number };
      return null;
    },
    get_tags: () => tags,
    add_tag: ({ name }: Args) => {
      tags.push({ id: tags.length + 1, name: String(name), created_at: '' });
      return tags.length;
    },
    set_contact_tags: ({ payload }: Args) => {
      const p = payload as { contact_id: number; tag_ids: number[] };
      tagIdsOf.set(p.contact_id, p.tag_ids);
      return null;
    },
  });
  return { calls, list };
}

test('an import adds, skips or updates by key; updates keep stored fields and merge tags when asked', async () => {
  const rows = [
    { ...row('شرکت آفتاب', '0711-111-1111', ['نو']), city: null },
    { ...row('حسن'), tags: ['الف', 'ب', 'ج', 'د', 'ه', 'و', 'ز', 'ح'] },
    row('HASAN  ', null, ['دوم']),
    row('حسن', null, ['سوم']),
  ];
  rows[2].name = 'حسن';
  const cases: Array<[string, { skipDuplicates: boolean; mergeTags: boolean }, [number, number, number], string[], string[]]> = [
    ['skip', { skipDuplicates: true, mergeTags: true }, [1, 0, 3], ['عمده'], ['الف', 'ب', 'ج', 'د', 'ه', 'و']],
    ['merge', { skipDuplicates: false, mergeTags: true }, [1, 3, 0], ['عمده', 'نو'], ['الف', 'ب', 'ج', 'د', 'ه', 'و']],
    ['replace', { skipDuplicates: false, mergeTags: false }, [1, 3, 0], ['نو'], ['سوم']],
  ];
  for (const [label, options, [added, updated, skipped], storedTags, newTags] of cases) {
    const book = fakeBook([stored], ['عمده']);
    useContactsStore.setState({ contacts: book.list() });
    useTagsStore.setState({ tags: [] });
    const { prepared, invalid } = prepareRows(rows);
    const counts = await importContacts(prepared, invalid.length, options);
    expect([counts.added, counts.updated, counts.skipped], label).toEqual([added, updated, skipped]);
    // The contact list is left to the caller to read once; the tags are read at the start and after each tag added.
    const sent = book.calls.map(([n]) => n);
    expect(sent.filter((n) => n === 'get_contacts'), label).toEqual([]);
    expect(sent.filter((n) => n === 'get_tags').length, label).toBe(1 + sent.filter((n) => n === 'add_tag').length);
    const [aftab, hasan] = book.list();
    expect(aftab.tags, label).toEqual(storedTags);
    expect(hasan.tags, label).toEqual(newTags);
    if (updated > 0) {
      // The sheet had no city, no bank accounts and another way of writing the phone.
      expect([aftab.name, aftab.city, aftab.postal_code, aftab.phones, aftab.bank_accounts], label).toEqual(
        ['شرکت آفتاب', 'شیراز', '1234567890', ['07111111111', '09170000000'], stored.bank_accounts],
      );
    }
  }
});

test('an import reports each row done of the total, skipped rows included', async () => {
  const book = fakeBook([]);
  useContactsStore.setState({ contacts: [] });
  useTagsStore.setState({ tags: [] });
  const { prepared, invalid } = prepareRows([row('یک'), row('دو'), row('یک'), row(null), row('سه')]);
  const seen: Array<[number, number]> = [];
  await importContacts(prepared, invalid.length, { skipDuplicates: true, mergeTags: true }, (done, total) => seen.push([done, total]));
  expect(seen).toEqual([[0, 4], [1, 4], [2, 4], [3, 4], [4, 4]]);
  expect(book.list().map((c) => c.name)).toEqual(['یک', 'دو', 'سه']);
});

test('a refused command stops the import with the rows before it kept', async () => {
  const book = fakeBook([]);
  const calls = book.calls;
  let adds = 0;
  const bridge = window.__VARQESH_BRIDGE__!;
  window.__VARQESH_BRIDGE__ = {
    invoke: (name, args) => (name === 'add_contact' && ++adds === 2 ? Promise.reject('disk I/O error') : bridge.invoke(name, args)),
  };
  useContactsStore.setState({ contacts: [] });
  const { prepared } = prepareRows([row('یک'), row('دو'), row('سه')]);
  await expect(importContacts(prepared, 0, { skipDuplicates: true, mergeTags: true })).rejects.toBe('disk I/O error');
  expect(book.list().map((c) => c.name)).toEqual(['یک']);
  expect(calls.filter(([n]) => n === 'add_contact')).toHaveLength(1);
});
