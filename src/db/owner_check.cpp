#include "db/owner_check.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <map>
#include <mutex>
#include <utility>

#include "db/table_owners.h"

namespace varqesh {

namespace {

// The command running on this thread, and the text of its last refused write.
thread_local const char* t_area = nullptr;
thread_local std::string_view t_command;
thread_local std::string t_refused;
// The tables the statement being prepared deletes from or changes, for its foreign-key actions.
thread_local std::vector<std::string> t_statement_tables;

// A foreign key whose action writes the referencing table when the referenced row goes or changes.
struct ForeignKeyAction {
  std::string table;   // the referencing table
  std::string column;  // its column that references `parent`
  std::string parent;
  bool deletes = false;  // ON DELETE CASCADE: the referencing rows go with the parent's
  bool updates = false;  // SET NULL, SET DEFAULT, or ON UPDATE CASCADE: the column is rewritten
};

struct Refusals {
  std::mutex mutex;
  std::vector<std::string> texts;
  // Each trigger seen created, with its table.
  std::map<std::string, std::string, std::less<>> trigger_tables;
  // The book's foreign-key actions, read once from the first book checked.
  std::vector<ForeignKeyAction> foreign_key_actions;
  bool foreign_keys_read = false;
};

Refusals& refusals() {
  static Refusals r;
  return r;
}

// The area whose write this is: the running command's, or for a trigger's write the owner of the
// trigger's table (empty for a trigger the check has not seen created).
std::string_view writing_area(const char* trigger) {
  if (trigger == nullptr) return t_area;
  Refusals& r = refusals();
  std::lock_guard<std::mutex> lock(r.mutex);
  const auto it = r.trigger_tables.find(std::string_view(trigger));
  return it == r.trigger_tables.end() ? std::string_view() : owner_of_table(it->second);
}

bool is_action(const unsigned char* text, std::initializer_list<std::string_view> actions) {
  const std::string_view action = text == nullptr ? "" : reinterpret_cast<const char*>(text);
  for (const std::string_view a : actions)
    if (action == a) return true;
  return false;
}

// Reads the book's foreign-key actions, once for the process: every book has the same schema.
void read_foreign_key_actions(sqlite3* db) {
  Refusals& r = refusals();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.foreign_keys_read) return;
  r.foreign_keys_read = true;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT m.name, f.\"table\", f.\"from\", f.on_update, f.on_delete "
                         "FROM sqlite_master m, pragma_foreign_key_list(m.name) f WHERE m.type = 'table'",
                         -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return;
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    ForeignKeyAction a;
    a.table = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    a.parent = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    a.column = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
    const unsigned char* on_update = sqlite3_column_text(stmt, 3);
    const unsigned char* on_delete = sqlite3_column_text(stmt, 4);
    a.deletes = is_action(on_delete, {"CASCADE"});
    a.updates = is_action(on_delete, {"SET NULL", "SET DEFAULT"}) ||
                is_action(on_update, {"CASCADE", "SET NULL", "SET DEFAULT"});
    if (a.deletes || a.updates) r.foreign_key_actions.push_back(std::move(a));
  }
  sqlite3_finalize(stmt);
}

// Whether the write can be a foreign-key action of the schema that follows a write this statement
// makes: the delete of rows that cascade from a table it deletes from, or the rewrite of a column
// that references a table it deletes from or changes.
bool foreign_key_action_of(int action, std::string_view table, const char* column) {
  Refusals& r = refusals();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (const ForeignKeyAction& a : r.foreign_key_actions) {
    if (a.table != table) continue;
    const bool may = (action == SQLITE_DELETE && a.deletes) ||
                     (action == SQLITE_UPDATE && a.updates && column != nullptr && a.column == column);
    if (may && std::find(t_statement_tables.begin(), t_statement_tables.end(), a.parent) != t_statement_tables.end())
      return true;
  }
  return false;
}

int authorize(void*, int action, const char* first, const char* second, const char* schema, const char* trigger) {
  if (action == SQLITE_CREATE_TRIGGER || action == SQLITE_CREATE_TEMP_TRIGGER) {
    if (first != nullptr && second != nullptr) {
      Refusals& r = refusals();
      std::lock_guard<std::mutex> lock(r.mutex);
      r.trigger_tables[first] = second;
    }
    return SQLITE_OK;
  }
  if (action != SQLITE_INSERT && action != SQLITE_UPDATE && action != SQLITE_DELETE) return SQLITE_OK;
  if (t_area == nullptr || first == nullptr) return SQLITE_OK;
  const std::string_view table(first);
  // Only the book's own schema: not temporary tables, nor the copy VACUUM writes.
  if (table.starts_with("sqlite_") || schema == nullptr || std::string_view(schema) != "main") return SQLITE_OK;
  const std::string_view area = writing_area(trigger);
  if (area_may_write(area, table) || foreign_key_action_of(action, table, second)) {
    if (action != SQLITE_INSERT) t_statement_tables.emplace_back(table);
    return SQLITE_OK;
  }
  std::string text = refused_write_text(table, t_command, t_area);
  // An update is reported column by column: the statement's refusal is recorded once.
  if (text != t_refused) {
    // Told on the error stream as well, for a test that runs the program in a process of its own.
    std::cerr << "[Owners] refused: " << text << std::endl;
    Refusals& r = refusals();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.texts.push_back(text);
  }
  t_refused = std::move(text);
  return SQLITE_DENY;
}

// Learns the triggers the book has, with their tables.
void read_triggers(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name, tbl_name FROM sqlite_master WHERE type = 'trigger'", -1, &stmt, nullptr) ==
      SQLITE_OK) {
    Refusals& r = refusals();
    std::lock_guard<std::mutex> lock(r.mutex);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      r.trigger_tables[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] =
          reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    }
  }
  sqlite3_finalize(stmt);
}

}  // namespace

bool owner_check_on() {
  static const bool on = [] {
    const char* value = std::getenv(kCheckOwnersVariable);
    return value != nullptr && std::string_view(value) == "1";
  }();
  return on;
}

void install_owner_check(Connection& conn) {
  if (!owner_check_on()) return;
  read_foreign_key_actions(conn.handle());
  read_triggers(conn.handle());
  sqlite3_set_authorizer(conn.handle(), authorize, nullptr);
}

CommandScope::CommandScope(const char* area, std::string_view command) : area_(t_area), command_(t_command) {
  t_area = area;
  t_command = command;
}

CommandScope::~CommandScope() {
  t_area = area_;
  t_command = command_;
}

std::string_view running_area() { return t_area == nullptr ? std::string_view() : std::string_view(t_area); }

std::string refused_write_text(std::string_view table, std::string_view command, std::string_view area) {
  std::string out(table);
  out += " is written by ";
  out += command;
  out += " of ";
  out += area;
  out += ", which neither owns it nor holds a grant for it";
  return out;
}

std::vector<std::string> refused_writes() {
  Refusals& r = refusals();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.texts;
}

void clear_refused_writes() {
  Refusals& r = refusals();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.texts.clear();
}

void begin_statement_check() {
  if (owner_check_on()) t_statement_tables.clear();
}

std::string take_refused_write() { return std::exchange(t_refused, std::string()); }

}  // namespace varqesh
