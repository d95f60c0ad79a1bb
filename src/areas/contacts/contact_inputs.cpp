// Field tables of the contact argument records, in the order that fixes their array shapes.
#include "areas/contacts/contact_inputs.h"

#include "areas/contacts/bank_account_lists.h"
#include "areas/contacts/contacts.h"
#include "util/text.h"

namespace varqesh {

namespace {

// A missing value and one of whitespace alone count the same.
bool is_blank(const std::optional<std::string>& text) { return !text || trim_unicode_whitespace(*text).empty(); }

// Cleaning runs when the column value is made, so a decoded ContactInput still holds the phones as
// sent.
SqlValue store_contact_phones(const std::vector<std::string>& phones) {
  return write_contact_phones_json(clean_contact_phones(phones));
}

SqlValue store_contact_bank_accounts(const std::vector<BankAccount>& accounts) {
  return write_bank_accounts_json(clean_contact_bank_accounts(accounts));
}

}  // namespace

// The phones and bank accounts a contact keeps of what the form sent: the first three that are not
// blank, trimmed.
std::vector<std::string> clean_contact_phones(const std::vector<std::string>& phones) {
  std::vector<std::string> kept;
  for (const std::string& phone : phones) {
    // Only kept phones count towards the three, so blanks do not use up places: "", " 1 ", "2",
    // "3", "4" gives "1", "2", "3".
    if (kept.size() == 3) break;
    std::string trimmed = trim_unicode_whitespace(phone);
    if (!trimmed.empty()) kept.push_back(std::move(trimmed));
  }
  return kept;
}

// One filled field is enough to make an account worth keeping, even without a card or account
// number.
bool is_blank_bank_account(const BankAccount& a) {
  return is_blank(a.bank_name) && is_blank(a.holder_name) && is_blank(a.card_number) && is_blank(a.sheba_number) &&
         is_blank(a.account_number);
}

std::vector<BankAccount> clean_contact_bank_accounts(const std::vector<BankAccount>& accounts) {
  std::vector<BankAccount> kept;
  for (const BankAccount& account : accounts) {
    if (kept.size() == 3) break;
    // The account is copied whole, its fields as they came; trimming here serves only the blank
    // test.
    if (!is_blank_bank_account(account)) kept.push_back(account);
  }
  return kept;
}

const InputTable<ContactInput>& ContactInput::fields() {
  using C = ContactInput;
  using F = ContactFields;
  // The members belong to the base ContactFields, so C is named explicitly to make each entry one
  // of ContactInput's table. Entry order is the array shape: moving an entry changes which element
  // an array caller fills, and a new optional field belongs at the end, wrapped in defaulted.
  static const InputTable<C> table({
      input<&F::name, C>("name", store_trimmed),
      input<&F::economic_number, C>("economic_number", store_cleaned),
      input<&F::national_id, C>("national_id", store_cleaned),
      input<&F::province, C>("province", store_cleaned),
      input<&F::city, C>("city", store_cleaned),
      input<&F::address_detail, C>("address_detail", store_cleaned),
      input<&F::postal_code, C>("postal_code", store_cleaned),
      input<&F::registration_number, C>("registration_number", store_cleaned),
      defaulted(input<&F::phone_fax, C>("phone_fax")).unstored(),
      defaulted(input<&F::phones, C>("phones", store_contact_phones)),
      defaulted(input<&F::bank_accounts, C>("bank_accounts", store_contact_bank_accounts)),
      defaulted(input<&F::tags, C>("tags")).unstored(),
  });
  return table;
}

const InputTable<ContactQuery>& ContactQuery::fields() {
  using Q = ContactQuery;
  // No entry has a store function, since a query is read and not written to a row. Order matters
  // here too for array input.
  static const InputTable<Q> table({
      input<&Q::search>("search"),
      input<&Q::tags>("tags"),
      input<&Q::sort>("sort"),
      input<&Q::descending>("descending"),
      input<&Q::offset>("offset"),
      input<&Q::limit>("limit"),
  });
  return table;
}

}  // namespace varqesh
