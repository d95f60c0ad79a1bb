// The contact bodies. An add or edit prepares the input the same way (cleaned lists, trimmed texts,
// the main phone) and writes it in one statement; the older columns phone and address are always
// written with phone_fax and address_detail.
#include "areas/contacts/contacts.h"

#include "app/app.h"
#include "util/text.h"

namespace varqesh {

namespace {

// A ContactInput as the contacts table stores it.
struct StoredContact {
  std::string name;
  std::optional<std::string> economic_number, national_id, province, city, address_detail, postal_code,
      registration_number, main_phone;
  std::string phones_json, bank_accounts_json;
};

StoredContact stored_contact(const ContactInput& in) {
  const std::vector<std::string> phones = clean_contact_phones(in.phones);
  StoredContact v;
  v.main_phone = phones.empty() ? normalize_optional_text(in.phone_fax) : phones.front();
  v.name = trim_unicode_whitespace(in.name);
  v.economic_number = normalize_optional_text(in.economic_number);
  v.national_id = normalize_optional_text(in.national_id);
  v.province = normalize_optional_text(in.province);
  v.city = normalize_optional_text(in.city);
  v.address_detail = normalize_optional_text(in.address_detail);
  v.postal_code = normalize_optional_text(in.postal_code);
  v.registration_number = normalize_optional_text(in.registration_number);
  v.phones_json = write_contact_phones_json(phones);
  v.bank_accounts_json = write_bank_accounts_json(clean_contact_bank_accounts(in.bank_accounts));
  return v;
}

// The parameters of both the INSERT and the UPDATE: ?1 .. ?11 the stored contact, ?12 the creator
// (INSERT) or the id (UPDATE).
SqlParams contact_params(const ContactInput& in, SqlValue twelfth) {
  const StoredContact v = stored_contact(in);
  return {v.name,           v.economic_number, v.national_id,          v.province,   v.city,
          v.address_detail, v.postal_code,     v.registration_number, v.main_phone, v.phones_json,
          v.bank_accounts_json, std::move(twelfth)};
}

bool is_blank(const std::optional<std::string>& text) {
  return !text || trim_unicode_whitespace(*text).empty();
}

}  // namespace

std::vector<std::string> clean_contact_phones(const std::vector<std::string>& phones) {
  std::vector<std::string> kept;
  for (const std::string& phone : phones) {
    if (kept.size() == 3) break;
    std::string trimmed = trim_unicode_whitespace(phone);
    if (!trimmed.empty()) kept.push_back(std::move(trimmed));
  }
  return kept;
}

bool is_blank_bank_account(const BankAccount& a) {
  return is_blank(a.bank_name) && is_blank(a.holder_name) && is_blank(a.card_number) && is_blank(a.sheba_number) &&
         is_blank(a.account_number);
}

std::vector<BankAccount> clean_contact_bank_accounts(const std::vector<BankAccount>& accounts) {
  std::vector<BankAccount> kept;
  for (const BankAccount& account : accounts) {
    if (kept.size() == 3) break;
    if (!is_blank_bank_account(account)) kept.push_back(account);
  }
  return kept;
}

std::vector<Contact> get_contacts(AppHandle& app) {
  auto db = app.lock_db();
  return db.conn().query_rows(std::string(kContactSelectSql) + " ORDER BY c.name", {}, contact_fields().reader());
}

int64_t add_contact(AppHandle& app, const ContactInput& contact, std::optional<int64_t> created_by) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  conn.execute(
      "INSERT INTO contacts (name, type, economic_number, national_id, province, city, address_detail, "
      "postal_code, registration_number, phone_fax, phone, address, phones, bank_accounts, created_by) "
      "VALUES (?1, 'customer', ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9, ?6, ?10, ?11, ?12)",
      contact_params(contact, created_by));
  return conn.last_insert_rowid();
}

void update_contact(AppHandle& app, int64_t id, const ContactInput& contact) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  conn.execute(
      "UPDATE contacts SET name = ?1, economic_number = ?2, national_id = ?3, province = ?4, city = ?5, "
      "address_detail = ?6, postal_code = ?7, registration_number = ?8, phone_fax = ?9, phone = ?9, "
      "address = ?6, phones = ?10, bank_accounts = ?11 WHERE id = ?12",
      contact_params(contact, id));
  // SQLite counts a row the WHERE matched even when its values stay the same, so none means no
  // such contact.
  if (conn.changes() == 0) throw AppError(kContactMissingText);
}

void delete_contact(AppHandle& app, int64_t id) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  // The lock keeps other commands out between the checks and the delete, so no transaction is
  // needed for one changing statement.
  if (conn.query_integer("SELECT COUNT(*) FROM documents WHERE contact_id = ?1", {id}) > 0)
    throw AppError(kContactHasDocumentsText);
  // Payments would go with the contact (cascade), cheques would lose it (set null) and debts would
  // keep an id that names nobody: refused before the database gets the chance.
  const int64_t movements = conn.query_integer(
      "SELECT (SELECT COUNT(*) FROM contact_manual_payments WHERE contact_id = ?1) + "
      "(SELECT COUNT(*) FROM manual_debts WHERE contact_id = ?1) + "
      "(SELECT COUNT(*) FROM cheques_received WHERE contact_id = ?1) + "
      "(SELECT COUNT(*) FROM cheques_issued WHERE contact_id = ?1)",
      {id});
  if (movements > 0) throw AppError(kContactHasMovementsText);
  conn.execute("DELETE FROM contacts WHERE id = ?1", {id});
}

}  // namespace varqesh
