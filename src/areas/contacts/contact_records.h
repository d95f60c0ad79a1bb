// Contacts and their bank accounts as the contact commands answer them (also nested in the contact
// ledger's summary), the writers and readers of the JSON lists that the contacts table stores
// (phones, bank accounts), and the reader of the gathered tag names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/record_fields.h"
#include "util/json.h"

namespace varqesh {

template <class R>
class InputTable;

// One bank account of a contact; every field may be absent.
struct BankAccount {
  std::optional<std::string> bank_name;
  std::optional<std::string> holder_name;
  std::optional<std::string> card_number;
  std::optional<std::string> sheba_number;
  std::optional<std::string> account_number;
  Json to_json() const;
  bool operator==(const BankAccount&) const = default;
  // Its listed form, named apart from the same account as the contact form sends it (record_name).
  static constexpr const char* ts_name = "ContactBankAccount";
  static const RecordTable<BankAccount>& table();

  // As it arrives inside a command argument (areas/contacts/bank_account_lists.h).
  static constexpr std::string_view record_name = "BankAccount";
  static const InputTable<BankAccount>& fields();
};

// What the contact form carries, in its order: the fields that a contact as sent (ContactInput)
// and a contact as listed (Contact) have in common.
struct ContactFields {
  std::string name;
  std::optional<std::string> economic_number;
  std::optional<std::string> national_id;
  std::optional<std::string> province;
  std::optional<std::string> city;
  std::optional<std::string> address_detail;
  std::optional<std::string> postal_code;
  std::optional<std::string> registration_number;
  std::optional<std::string> phone_fax;
  std::vector<std::string> phones;
  std::vector<BankAccount> bank_accounts;
  std::vector<std::string> tags;  // tag names, in slot order when listed
};

// A contact as listed: the form's fields with the contact's id, creation time and creator. Its JSON
// form writes the id first, then the form's fields, then the creation time and the creator.
struct Contact : ContactFields {
  int64_t id = 0;
  std::string created_at;
  std::optional<int64_t> created_by;
  Json to_json() const;
  static constexpr const char* ts_name = "Contact";
  static const RecordTable<Contact>& table();
};

// The money figures of one contact for the contact list, as the contact ledger works them out
// (areas/contact_ledger): the list and its pages show them beside the contact.
struct ContactSummary {
  int64_t document_count = 0;
  int64_t purchase_total = 0;
  int64_t debt_total = 0;
  int64_t manual_receipt_total = 0;
  int64_t manual_payment_total = 0;
  int64_t installment_debt_total = 0;
  int64_t net_balance = 0;
  bool has_cheque = false;
  Json to_json() const;
  static constexpr const char* ts_name = "ContactSummary";
  static const RecordTable<ContactSummary>& table();
};

// One row of a page of the contact list: the contact's JSON form with one more key after its own,
// "summary": its figures (ContactSummary's JSON form, as the contact ledger gives them), or null.
struct ContactPageRow {
  Contact contact;
  std::optional<Json> summary;
  Json to_json() const;
  // The contact's members from its table, then `summary: ContactSummary | null`.
  static std::string ts_declare(TsTypes& types);
};

// What the figures of every contact a page's query matches add up to.
struct ContactPageTotals {
  int64_t debt = 0;
  int64_t credit = 0;
  int64_t payment = 0;
  Json to_json() const;
  static constexpr const char* ts_name = "ContactPageTotals";
  static const RecordTable<ContactPageTotals>& table();
};

// One page of the contact list (get_contacts_page, areas/contacts/contacts.h).
struct ContactPage {
  std::vector<ContactPageRow> rows;
  int64_t total = 0;
  ContactPageTotals totals;
  Json to_json() const;
  static constexpr const char* ts_name = "ContactPage";
  static const RecordTable<ContactPage>& table();
};

// Its fields, read from the contact query's columns (contact_rows.h): the stored phones and bank
// accounts and the gathered tag names (column tag_names) read leniently, as the readers below do.
const RecordTable<Contact>& contact_fields();

// The stored form of a list of bank accounts: a compact JSON array of objects, all five keys in
// order, null for an absent value; "[]" for an empty list, and also when the list cannot be written.
std::string write_bank_accounts_json(const std::vector<BankAccount>& accounts);

// The stored form of a list of phones: a compact JSON array of texts; "[]" as above.
std::string write_contact_phones_json(const std::vector<std::string>& phones);

// Reads a stored list of bank accounts strictly. Each element is an object (known keys take a string
// or null, a repeated key fails, other keys are skipped whatever their value) or an array of up to
// five strings or nulls in field order. Anything after the list but white space fails. Throws
// AppError with the reader's message.
std::vector<BankAccount> parse_bank_accounts_json(std::string_view text);

// The contact reader's lenient forms: NULL, or any text that does not read, gives an empty list.
std::vector<std::string> parse_contact_phones(const std::optional<std::string>& text);
std::vector<BankAccount> parse_contact_bank_accounts(const std::optional<std::string>& text);

// The contact's tag names as the contact query gathers them, a JSON array of texts in slot order:
// each trimmed of white space, nulls (a link to no tag) and empty names dropped. NULL, or any text
// that does not read, gives an empty list. A name is never split, whatever it holds.
std::vector<std::string> parse_contact_tag_names(const std::optional<std::string>& text);

}  // namespace varqesh
