// The contact bodies. An add or edit prepares the input the same way (cleaned lists, trimmed texts,
// the main phone) and writes it in one statement; the older columns phone and address are always
// written with phone_fax and address_detail.
#include "areas/contacts/contacts.h"

#include "app/app.h"
#include "util/text.h"

namespace varqesh {

namespace {

// The main phone of a contact: the first phone kept, else its phone_fax trimmed (blank: none). It
// is stored as phone_fax and, with address_detail as address, in the older columns phone and address.
std::optional<std::string> main_phone(const ContactInput& in) {
  const std::vector<std::string> phones = clean_contact_phones(in.phones);
  return phones.empty() ? normalize_optional_text(in.phone_fax) : phones.front();
}

const std::vector<StatementColumn>& contact_columns() {
  static const std::vector<StatementColumn> columns{
      {"phone_fax", ":main_phone"}, {"phone", ":main_phone"}, {"address", ":address_detail"}};
  return columns;
}
}  // namespace

std::vector<Contact> get_contacts(AppHandle& app) {
  auto db = app.lock_db();
  return db.conn().query_rows(std::string(kContactSelectSql) + " ORDER BY c.name", {}, contact_fields().reader());
}

int64_t add_contact(AppHandle& app, const ContactInput& contact, std::optional<int64_t> created_by) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  std::vector<StatementColumn> columns = contact_columns();
  columns.insert(columns.end(), {{"type", "'customer'"}, {"created_by"}});
  NamedParams params = ContactInput::fields().params(contact);
  params.set("main_phone", main_phone(contact)).set("created_by", created_by);
  conn.execute(ContactInput::fields().insert_sql("contacts", columns), params);
  return conn.last_insert_rowid();
}

void update_contact(AppHandle& app, int64_t id, const ContactInput& contact) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  NamedParams params = ContactInput::fields().params(contact);
  params.set("main_phone", main_phone(contact)).set("id", id);
  conn.execute(ContactInput::fields().update_sql("contacts", contact_columns(), "id = :id"), params);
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
