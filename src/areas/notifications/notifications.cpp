// The notification commands' bodies: one statement each under the book's lock.
#include "areas/notifications/notifications.h"

#include "app/app.h"

namespace varqesh {

namespace {

// Newest first; SQLite takes a negative LIMIT as no limit at all.
constexpr const char* kListSql =
    "SELECT id, level, title, message, is_read, created_at FROM notifications "
    "ORDER BY created_at DESC, id DESC LIMIT ?1";

}  // namespace

// Gives typed rows, built by the field table's reader. The default stands in only for an absent
// limit; 0 and negative values reach SQLite unchanged.
std::vector<NotificationRow> get_notifications(AppHandle& app, std::optional<int64_t> limit) {
  auto db = app.lock_db();
  return db.conn().query_rows(kListSql, {limit.value_or(kDefaultNotificationLimit)}, notification_fields().reader());
}

// Shares the SQL and the default with get_notifications, so both list the same rows, but builds no
// vector of structs on the way.
JsonText notifications_text(AppHandle& app, std::optional<int64_t> limit) {
  auto db = app.lock_db();
  return query_json_rows(db.conn(), kListSql, {limit.value_or(kDefaultNotificationLimit)}, notification_fields());
}

int64_t get_unread_notification_count(AppHandle& app) {
  auto db = app.lock_db();
  return db.conn().query_integer("SELECT COUNT(*) FROM notifications WHERE is_read = 0");
}

// The comparison is case-sensitive, so "Warning" becomes "info".
std::string normalize_notification_level(const std::string& level) {
  if (level == "info" || level == "error" || level == "success" || level == "warning") return level;
  return "info";
}

int64_t add_notification(AppHandle& app, const std::string& level, const std::string& title,
                         const std::optional<std::string>& message) {
  auto db = app.lock_db();
  // is_read and created_at are left to the table's defaults.
  db.conn().execute("INSERT INTO notifications (level, title, message) VALUES (?1, ?2, ?3)",
                    {normalize_notification_level(level), title, message});
  // The lock is still held, so no other insert made under it can have replaced this id.
  return db.conn().last_insert_rowid();
}

int64_t insert_remote_notification(AppHandle& app, const std::string& level, const std::string& title,
                                   const std::optional<std::string>& message, int64_t remote_id) {
  auto db = app.lock_db();
  // The unique index on remote_id makes OR IGNORE skip an announcement stored before.
  return db.conn().execute(
      "INSERT OR IGNORE INTO notifications (level, title, message, remote_id) VALUES (?1, ?2, ?3, ?4)",
      {level, title, message, remote_id});
}

void mark_notification_read(AppHandle& app, int64_t id) {
  auto db = app.lock_db();
  db.conn().execute("UPDATE notifications SET is_read = 1 WHERE id = ?1", {id});
}

void mark_all_notifications_read(AppHandle& app) {
  auto db = app.lock_db();
  // Rows already read are left out of the update, so a repeated call changes nothing.
  db.conn().execute("UPDATE notifications SET is_read = 1 WHERE is_read = 0");
}

// The row's remote_id goes with it, so insert_remote_notification would store that announcement
// again if given it later.
void delete_notification(AppHandle& app, int64_t id) {
  auto db = app.lock_db();
  db.conn().execute("DELETE FROM notifications WHERE id = ?1", {id});
}

// Read and unread rows go alike, and with them every stored remote_id.
void clear_all_notifications(AppHandle& app) {
  auto db = app.lock_db();
  db.conn().execute("DELETE FROM notifications");
}

}  // namespace varqesh
