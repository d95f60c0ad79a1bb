// @vitest-environment node
import { contactInputOf, emptyFormValues, formErrors, formValuesOf, withHolderName } from './contactForm';

test('a stored contact fills the form: trimmed texts, its main phone in the first slot, three slots each', () => {
  const values = formValuesOf({
    id: 3, name: ' رضا ', phone_fax: '0211234', address_detail: 'خیابان آزادی', phones: [], city: null,
    bank_accounts: [{ bank_name: ' ملت ', holder_name: null, card_number: null, sheba_number: null, account_number: null }],
  });
  expect(values.name).toBe('رضا');
  expect(values.phone_fax).toBe('0211234');
  expect(values.address_detail).toBe('خیابان آزادی');
  expect(values.city).toBe('');
  expect(values.phones).toEqual(['0211234', '', '']);
  expect(values.bank_accounts.map((s) => s.bank_name)).toEqual(['ملت', '', '']);
  expect(formValuesOf({ id: 1, name: 'x', phones: ['1', '2', '3', '4'] }).phones).toEqual(['1', '2', '3']);
});

test('holder names follow the name while it is typed; stored holders and holders typed apart stay', () => {
  let slots = emptyFormValues().bank_accounts;
  slots[1].holder_name = 'رضا'; // stored under the contact's former name
  slots[2].holder_name = 'دیگری';
  let auto: boolean[] = [];
  let previous = 'رضا';
  for (const name of ['ع', 'عل', 'علی']) {
    ({ slots, auto } = withHolderName(slots, name, previous, auto));
    previous = name;
  }
  expect(slots.map((s) => s.holder_name)).toEqual(['علی', 'رضا', 'دیگری']);
  expect(withHolderName(slots, '  ', 'علی', auto).slots.map((s) => s.holder_name)).toEqual(['علی', 'رضا', 'دیگری']);
  // A holder the user typed over is no longer the name's.
  slots[0].holder_name = 'شرکت';
  expect(withHolderName(slots, 'علی‌رضا', 'علی', auto).slots[0].holder_name).toBe('شرکت');
});

test('the checks before a save', () => {
  const cases: Array<[string, (v: ReturnType<typeof emptyFormValues>) => void, string[]]> = [
    ['a blank name', (v) => (v.name = '  '), ['name:نام الزامی است']],
    ['phones in any digits with marks', (v) => (v.phones = ['۰۹۱۲ (۱۲۳)-۴', '٠٩١٢', '021 55']), []],
    ['a phone with letters', (v) => (v.phones[1] = '0912abc'), ['phones.1:شماره تماس نامعتبر است']],
    ['a card in four groups', (v) => (v.bank_accounts[0].card_number = '6104 3377 1234 5678'), []],
    ['a short card', (v) => (v.bank_accounts[1].card_number = '6104-3377'), ['bank_accounts.1.card_number:شماره کارت باید ۱۶ رقم باشد']],
    ['a sheba with lower-case ir', (v) => (v.bank_accounts[0].sheba_number = 'ir12 3456 7890 1234 5678 9012 34'), []],
    ['a sheba without IR', (v) => (v.bank_accounts[0].sheba_number = '123456789012345678901234'), []],
    ['a short sheba', (v) => (v.bank_accounts[2].sheba_number = 'IR12'), ['bank_accounts.2.sheba_number:شماره شبا نامعتبر است (۲۴ رقم، با یا بدون IR)']],
    // What Persian and Arabic keyboards type.
    ['a card in Persian digits', (v) => (v.bank_accounts[0].card_number = '۶۰۳۷۹۹۱۱۲۲۳۳۴۴۵۵'), []],
    ['a card in Arabic-Indic digits', (v) => (v.bank_accounts[0].card_number = '٦٠٣٧٩٩١١٢٢٣٣٤٤٥٥'), []],
    ['a card with dashes', (v) => (v.bank_accounts[0].card_number = '6037-9911-2233-4455'), []],
    ['a card of 17 digits', (v) => (v.bank_accounts[0].card_number = '۶۰۳۷۹۹۱۱۲۲۳۳۴۴۵۵۶'), ['bank_accounts.0.card_number:شماره کارت باید ۱۶ رقم باشد']],
    ['a sheba in Persian digits', (v) => (v.bank_accounts[0].sheba_number = 'IR۱۲۰۱۲۰۰۰۰۰۰۰۰۰۰۰۰۱۲۳۴۵۶۷'), []],
  ];
  for (const [label, change, errors] of cases) {
    const values = emptyFormValues('نام');
    change(values);
    expect(formErrors(values).map((e) => `${e.name.join('.')}:${e.message}`), label).toEqual(errors);
  }
});

test('the record sent: filled phones in order, accounts with any field, nulls for empty texts, no tags', () => {
  const values = emptyFormValues(' رضا ');
  values.phones = ['', ' 0912 ', '021'];
  values.city = ' کرج ';
  values.bank_accounts = withHolderName(values.bank_accounts, 'رضا').slots;
  values.bank_accounts[0].card_number = '6104 3377 1234 5678';
  values.bank_accounts[1].holder_name = ' ';
  values.tag_ids = [4, 5];
  const input = contactInputOf(values);
  expect(input).toMatchObject({ name: 'رضا', city: 'کرج', phone_fax: null, postal_code: null, phones: ['0912', '021'] });
  expect(input.bank_accounts).toEqual([
    { bank_name: null, holder_name: 'رضا', card_number: '6104 3377 1234 5678', sheba_number: null, account_number: null },
    { bank_name: null, holder_name: 'رضا', card_number: null, sheba_number: null, account_number: null },
  ]);
  expect(input).not.toHaveProperty('tags');
});

test('digits typed on Persian or Arabic keyboards are sent as Latin digits; a phone without its separators', () => {
  const values = emptyFormValues('رضا');
  values.phones = ['۰۹۱۲ ۱۲۳ ۴۵۶۷', '٠٢١٥٥', ''];
  values.bank_accounts[0] = {
    bank_name: 'ملت', holder_name: 'رضا', card_number: '۶۰۳۷-۹۹۱۱-۲۲۳۳-۴۴۵۵', sheba_number: 'IR۱۲۰۱۲۰۰۰۰۰۰۰۰۰۰۰۰۱۲۳۴۵۶۷',
    account_number: '٥٥٥',
  };
  const input = contactInputOf(values);
  expect(input.phones).toEqual(['09121234567', '02155']);
  expect(input.bank_accounts![0]).toEqual({
    bank_name: 'ملت', holder_name: 'رضا', card_number: '6037-9911-2233-4455', sheba_number: 'IR120120000000000001234567',
    account_number: '555',
  });
});
