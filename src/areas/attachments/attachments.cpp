// The attachments folder and its start-up clean-up.
#include "areas/attachments/attachments.h"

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

void cleanup_orphan_attachments(AppHandle& app, const std::filesystem::path& dir) {
  auto guard = app.lock_db();
  Connection& conn = guard.conn();
  const std::vector<std::string> names = conn.query_rows(
      std::string("SELECT stored_name FROM attachments WHERE ") + kStaleCondition, {},
      [](const Row& r) { return r.text(0); });
  for (const std::string& name : names) {
    // A stored name is only ever a plain file name; anything else is left alone rather than followed.
    if (!is_plain_file_name(name)) continue;
    std::error_code ec;
    std::filesystem::remove(dir / name, ec);
  }
  conn.execute(std::string("DELETE FROM attachments WHERE ") + kStaleCondition);
}

}  // namespace varqesh
