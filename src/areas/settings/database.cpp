// The book's location, health and space.
#include "areas/settings/database.h"

#include "app/app.h"
#include "db/location.h"
#include "db/readers.h"
#include "db/schema.h"
#include "util/error.h"
#include "util/utf8.h"

namespace varqesh {

std::string path_as_text(const fs::path& path) {
  return replace_invalid_utf8(path.string(), Utf8Replacement::EachStretch);
}

const RecordTable<DatabaseHealth>& DatabaseHealth::table() {
  using H = DatabaseHealth;
  // Built once, on the first call, and shared by later ones. to_json writes through this table, so
  // a field left out here is left out of the answer.
  static const RecordTable<H> table({
      computed<&H::configured_path>("configuredPath"),
      computed<&H::default_path>("defaultPath"),
      computed<&H::primary_accessible>("primaryAccessible"),
      computed<&H::using_fallback>("usingFallback"),
      computed<&H::can_connect>("canConnect"),
      computed<&H::error_message>("errorMessage"),
      computed<&H::integrity_ok>("integrityOk"),
      computed<&H::integrity_errors>("integrityErrors"),
  });
  return table;
}

Json DatabaseHealth::to_json() const { return table().to_json(*this); }

std::string get_database_path(AppHandle&) { return path_as_text(resolve_database_path()); }

DatabaseHealth database_file_health() {
  const fs::path configured = resolve_database_path();
  // Worked out even when it is the book in use; the two paths can then be the same.
  const fs::path fallback = resolve_database_file(app_data_dir());
  DatabaseHealth health;
  health.configured_path = path_as_text(configured);
  health.default_path = path_as_text(fallback);
  health.primary_accessible = entry_exists(configured);
  // The default counts as a fallback only when the configured book is absent: configured missing
  // and default present gives true, both missing gives false.
  health.using_fallback = !health.primary_accessible && entry_exists(fallback);
  return health;
}

void check_database_integrity(AppHandle& app, DatabaseHealth& health) {
  DbState* state = app.db_state_if_registered();
  // Cleared before the early return, so a reused struct carries no old problems into the answer.
  health.integrity_errors.clear();
  if (!state) {
    health.can_connect = false;
    health.error_message = "database state is not registered";
    health.integrity_ok = false;
    return;
  }
  health.can_connect = true;
  health.error_message = std::nullopt;
  {
    // The inner block holds the lock just for the check; the verdict below is worked out after it
    // is released.
    auto db = state->lock();
    try {
      health.integrity_errors = collect_integrity_check_messages(db.conn());
    } catch (const AppError& e) {
      health.integrity_errors = {e.text()};
    }
  }
  // SQLite answers a sound book with the single row "ok", which would otherwise count as a
  // problem. An error text caught above stays in the list and makes integrity_ok false.
  if (health.integrity_errors == std::vector<std::string>{"ok"}) health.integrity_errors.clear();
  health.integrity_ok = health.integrity_errors.empty();
}

DatabaseHealth get_database_health(AppHandle& app) {
  DatabaseHealth health = database_file_health();
  check_database_integrity(app, health);
  return health;
}

void reclaim_database_space(AppHandle& app) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  conn.execute_batch("PRAGMA wal_checkpoint(TRUNCATE);");
  // SQLite refuses VACUUM inside a transaction, so no transaction is opened around these steps.
  conn.execute_batch("VACUUM;");
  conn.execute_batch(kConnectionSettingsSql);
}

}  // namespace varqesh
