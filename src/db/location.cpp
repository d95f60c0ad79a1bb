// Where the book lives: the application folder under the XDG data home, the pointer file and the
// default database names.
#include "db/location.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "util/error.h"
#include "util/files.h"
#include "util/text.h"

namespace varqesh {

namespace {

// The base of the per-user data folders, as the XDG rules give it. Empty when none can be found.
fs::path user_data_home() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg);
  const char* home = std::getenv("HOME");
  if (home && *home) return fs::path(home) / ".local" / "share";
  return {};
}

}  // namespace

bool entry_exists(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

fs::path app_data_dir() {
  const fs::path base = user_data_home();
  if (base.empty()) throw AppError("Failed to get app data directory");
  const fs::path dir = base / kAppIdentifier;
  if (!entry_exists(dir)) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw AppError("Failed to create app data directory");
  }
  return dir;
}

fs::path app_data_dir_with_db_pointer() { return app_data_dir() / kPointerFileName; }

fs::path resolve_database_file(const fs::path& folder) {
  for (const char* name : kDefaultDatabaseNames) {
    const fs::path candidate = folder / name;
    if (entry_exists(candidate)) return candidate;
  }
  return folder / kDefaultDatabaseNames[0];
}

fs::path resolve_database_path() {
  const fs::path dir = app_data_dir();
  const fs::path pointer = app_data_dir_with_db_pointer();
  if (entry_exists(pointer)) {
    std::ifstream in(pointer, std::ios::binary);
    std::ostringstream content;
    if (in && (content << in.rdbuf())) {
      const std::string text = content.str();
      if (is_valid_utf8(text)) {
        const std::string trimmed = trim_unicode_whitespace(text);
        if (!trimmed.empty()) return fs::path(trimmed);
      }
    }
  }
  return resolve_database_file(dir);
}

void write_database_path_file(const std::string& path) {
  const fs::path pointer = app_data_dir_with_db_pointer();
  write_file_atomically(pointer, trim_unicode_whitespace(path));
}

}  // namespace varqesh
