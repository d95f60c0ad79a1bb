// Clearing all data. The tables go first, in one transaction that also puts the new book's default
// rows back, so a failure anywhere leaves every record in place; only after it has committed are the
// attachment files removed, and only the program's own copies: files the rows named, or files whose
// name has the form the program gives its copies. A file of the user's that happens to lie in the
// folder is never touched.
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "areas/attachments/attachments.h"
#include "areas/maintenance/maintenance.h"
#include "db/schema.h"
#include "db/seeds.h"
#include "db/sqlite.h"
#include "util/error.h"

namespace varqesh {

namespace fs = std::filesystem;

const std::vector<std::string>& cleared_tables() {
  static const std::vector<std::string> tables = {"document_item_cost_allocations",
                                                  "product_cost_layers",
                                                  "contact_tags",
                                                  "sms_campaign_recipients",
                                                  "sms_log",
                                                  "contact_payment_consumptions",
                                                  "contact_manual_payments",
                                                  "attachments",
                                                  "installments",
                                                  "installment_sales",
                                                  "document_items",
                                                  "document_payments",
                                                  "stock_movements",
                                                  "documents",
                                                  "expenses",
                                                  "incomes",
                                                  "expense_categories",
                                                  "income_categories",
                                                  "cheques_received",
                                                  "cheques_issued",
                                                  "cheque_books",
                                                  "cheque_print_templates",
                                                  "manual_debts",
                                                  "imprest_periods",
                                                  "calendar_reminders",
                                                  "notifications",
                                                  "crm_interactions",
                                                  "crm_tasks",
                                                  "sms_campaigns",
                                                  "sms_templates",
                                                  "products",
                                                  "contacts",
                                                  "tags",
                                                  "import_meta",
                                                  "active_sessions",
                                                  "account_ledger_entries",
                                                  "account_transfers",
                                                  "financial_accounts"};
  return tables;
}

const std::vector<std::string>& kept_tables() {
  static const std::vector<std::string> tables = {
      "users",        "roles",    "permissions",        "role_permissions", "user_roles", "admin_recovery_codes",
      "sms_settings", "settings", "attachment_removals"};
  return tables;
}

std::vector<std::string> clear_all_tables(Connection& conn) {
  ForeignKeysOff foreign_keys_off(conn);
  std::vector<std::string> stored_names;
  {
    Transaction tx(conn);
    // A row whose name cannot be read leaves its file to the name-form test below.
    stored_names = conn.collect_rows("SELECT stored_name FROM attachments", {}, first_text);
    note_attachment_removals(conn, stored_names);
    for (const std::string& table : cleared_tables()) {
      if (!is_known_table(table)) throw AppError("unknown table: " + table, ErrorKind::Other);
      conn.execute("DELETE FROM " + table);
    }
    conn.execute("DELETE FROM settings WHERE key = 'default_categories_seeded'");
    // New ids start again at 1, as in a new book.
    for (const std::string& table : cleared_tables()) {
      conn.execute("DELETE FROM sqlite_sequence WHERE name = ?1", {table});
    }
    reseed_cleared_tables(conn);
    tx.commit();
  }
  foreign_keys_off.restore();
  return stored_names;
}

void remove_cleared_attachment_files(const fs::path& dir, const std::vector<std::string>& stored_names) {
  std::set<std::string> names(stored_names.begin(), stored_names.end());
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (is_generated_stored_name(name)) names.insert(name);
  }
  for (const std::string& name : names) {
    if (!is_plain_file_name(name)) {
      std::cerr << "[Maintenance] refused to remove a stored name that is not a plain file name\n";
      continue;
    }
    if (!fs::is_regular_file(dir / name, ec)) continue;
    remove_attachment_copy(dir, name);
  }
}

void clear_all_data(AppHandle& app) {
  auto db = app.lock_db();
  // The folder of the book this lock holds. One that cannot be resolved leaves the files where they
  // are; the tables are cleared all the same.
  std::optional<fs::path> dir;
  try {
    dir = attachments_dir(app);
  } catch (const AppError&) {
  }
  const std::vector<std::string> stored_names = clear_all_tables(db.conn());
  // Under the same lock, so no attachment is recorded between the commit and the removal. The
  // removals noted with the clear are then forgotten, but for the copies a running backup holds.
  if (dir) {
    remove_cleared_attachment_files(*dir, stored_names);
    remove_unnamed_files(db.conn(), *dir, stored_names);
  }
}

}  // namespace varqesh
