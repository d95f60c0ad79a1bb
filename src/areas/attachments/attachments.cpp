// The attachments folder, its start-up clean-up, and the removal of one owner's attachments.
#include "areas/attachments/attachments.h"

#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "db/location.h"
#include "util/error.h"

namespace varqesh {

namespace {

// Rows of records that were never saved and are at least a day old.
constexpr const char* kStaleCondition = "entity_id < 0 AND created_at <= datetime('now', '-1 day')";

std::string stored_name_of(const Row& r) { return r.text(0); }

}  // namespace

bool is_plain_file_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
  if (name.find('\0') != std::string::npos) return false;
  return !std::filesystem::path(name).is_absolute();
}

std::filesystem::path attachments_dir(AppHandle&) {
  const std::filesystem::path db_path = resolve_database_path();
  const std::filesystem::path parent = db_path.parent_path();
  if (parent.empty()) throw AppError("مسیر دیتابیس قابل تشخیص نیست");
  const std::filesystem::path dir = parent / "attachments";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw AppError("ساخت پوشه پیوست‌ها ناموفق بود: " + ec.message());
  return dir;
}

void remove_stored_files(const std::filesystem::path& dir, const std::vector<std::string>& stored_names) {
  for (const std::string& name : stored_names) {
    if (!is_plain_file_name(name)) {
      std::cerr << "[Attachments] refused to remove a stored name that is not a plain file name\n";
      continue;
    }
    std::error_code ec;
    std::filesystem::remove(dir / name, ec);
  }
}

void cleanup_orphan_attachments(AppHandle& app, const std::filesystem::path& dir) {
  auto guard = app.lock_db();
  Connection& conn = guard.conn();
  // The files go first: rows left by a failed delete are found again at the next start.
  remove_stored_files(dir, conn.query_rows(std::string("SELECT stored_name FROM attachments WHERE ") + kStaleCondition,
                                           {}, stored_name_of));
  conn.execute(std::string("DELETE FROM attachments WHERE ") + kStaleCondition);
}

std::vector<std::string> delete_owner_attachment_rows(Connection& conn, const std::string& entity_type,
                                                      int64_t entity_id) {
  std::vector<std::string> names =
      conn.query_rows("SELECT stored_name FROM attachments WHERE entity_type = ?1 AND entity_id = ?2 ORDER BY id",
                      {entity_type, entity_id}, stored_name_of);
  conn.execute("DELETE FROM attachments WHERE entity_type = ?1 AND entity_id = ?2", {entity_type, entity_id});
  return names;
}

}  // namespace varqesh
