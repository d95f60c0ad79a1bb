// What the contact form shares with other screens: the labels of a contact's fields, the map by
// which the settings screen copies contact-shaped values into the seller settings, and the one-line
// address of a contact that the contact list searches and the statements print.

export const CONTACT_FIELD_LABELS = {
  name: 'نام شخص حقیقی / حقوقی',
  address_detail: 'نشانی',
  phone_fax: 'شماره تلفن / نمابر',
  bank_name: 'نام بانک',
  holder_name: 'دارنده حساب',
  card_number: 'شماره کارت',
  sheba_number: 'شماره شبا',
  account_number: 'شماره حساب',
} as const;

// Contact field → the seller setting it fills and that setting's field in the settings store.
export const SELLER_FIELD_MAP = {
  name: { setting: 'seller_name', field: 'sellerName' },
  economic_number: { setting: 'seller_economic_number', field: 'sellerEconomicNumber' },
  national_id: { setting: 'seller_national_id', field: 'sellerNationalId' },
  province: { setting: 'seller_province', field: 'sellerProvince' },
  city: { setting: 'seller_city', field: 'sellerCity' },
  address_detail: { setting: 'seller_address_detail', field: 'sellerAddressDetail' },
  postal_code: { setting: 'seller_postal_code', field: 'sellerPostalCode' },
  registration_number: { setting: 'seller_registration', field: 'sellerRegistration' },
  phone_fax: { setting: 'seller_phone', field: 'sellerPhone' },
} as const;

// Read from stored records as well, so any value that is no text counts as not set.
type AddressParts = Partial<Record<'province' | 'city' | 'address_detail' | 'postal_code', unknown>>;

const filled = (v: unknown) => (typeof v === 'string' ? v.trim() : '');

// The parts that are set, joined with " — "; empty when none is.
export function contactAddressLine(contact: AddressParts): string {
  const parts: string[] = [];
  if (filled(contact.province)) parts.push(`استان: ${filled(contact.province)}`);
  if (filled(contact.city)) parts.push(`شهرستان: ${filled(contact.city)}`);
  if (filled(contact.address_detail)) parts.push(filled(contact.address_detail));
  if (filled(contact.postal_code)) parts.push(`کد پستی: ${filled(contact.postal_code)}`);
  return parts.join(' — ');
}
