// Client presence over the `active_sessions` table: one row per client, its last announcement in
// SQLite's datetime('now') form. The purge and the count compare datetime(last_seen) with the same
// window, so a row counts exactly as long as the purge keeps it.
#include "areas/settings/presence.h"

#include "app/app.h"
#include "areas/settings/database.h"
#include "db/location.h"

namespace varqesh {

namespace {

void purge_silent_sessions(Connection& conn) {
  // datetime() puts both sides in the same text form, so comparing them as text follows time. At
  // 12:01:30 the limit is 12:00:00: a row of 11:59:59 goes, one of exactly 12:00:00 stays.
  conn.execute("DELETE FROM active_sessions WHERE datetime(last_seen) < datetime('now', ?1)", {kActiveSessionWindow});
}

int64_t count_recent_sessions(Connection& conn) {
  // The window is tested again after a purge because each statement reads its own 'now', and a row
  // can pass the limit between the two.
  return conn.query_integer("SELECT COUNT(*) FROM active_sessions WHERE datetime(last_seen) >= datetime('now', ?1)",
                            {kActiveSessionWindow});
}

}  // namespace

const RecordTable<ConnectionStatus>& ConnectionStatus::table() {
  using C = ConnectionStatus;
  static const RecordTable<C> table({
      computed<&C::database_path>("database_path"),
      computed<&C::file_exists>("file_exists"),
      computed<&C::active_users>("active_users"),
  });
  return table;
}

Json ConnectionStatus::to_json() const { return table().to_json(*this); }

int64_t update_connection_heartbeat(AppHandle& app, const std::string& client_id,
                                    const std::optional<std::string>& device_name) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  // Purging first means a client back after a long silence loses its old row and gets a new one
  // below.
  purge_silent_sessions(conn);
  // The upsert keeps one row per client_id. A repeated heartbeat also replaces the stored name, so
  // one without a name puts kUnknownDeviceName over an earlier one.
  conn.execute(
      "INSERT INTO active_sessions (client_id, device_name, last_seen) VALUES (?1, ?2, datetime('now')) "
      "ON CONFLICT(client_id) DO UPDATE SET device_name = excluded.device_name, last_seen = excluded.last_seen",
      {client_id, device_name.value_or(kUnknownDeviceName)});
  return count_recent_sessions(conn);
}

int64_t count_active_sessions(AppHandle& app) {
  auto db = app.lock_db();
  purge_silent_sessions(db.conn());
  return count_recent_sessions(db.conn());
}

ConnectionStatus get_connection_status(AppHandle& app) {
  const fs::path path = resolve_database_path();
  ConnectionStatus status;
  status.database_path = path_as_text(path);
  status.file_exists = entry_exists(path);
  // This call takes the lock itself, so the path work above runs without it.
  status.active_users = count_active_sessions(app);
  return status;
}

void remove_connection_session(AppHandle& app, const std::string& client_id) {
  auto db = app.lock_db();
  // Nothing bars the client from returning: its next heartbeat inserts the row again.
  db.conn().execute("DELETE FROM active_sessions WHERE client_id = ?1", {client_id});
}

}  // namespace varqesh
