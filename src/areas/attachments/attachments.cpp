// The attachments' storage: the folder beside the book, names and media types, the rows, and the
// removal of copies (by owner, at start-up, one by one) that follows the rows.
#include "areas/attachments/attachments.h"

#include <uuid/uuid.h>

#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "db/location.h"
#include "db/record_fields.h"
#include "db/sqlite.h"
#include "util/error.h"
#include "util/text.h"
#include "util/utf8.h"

namespace varqesh {

namespace {

namespace fs = std::filesystem;

// Rows of records that were never saved and are at least a day old. The statements are whole
// literals (joined by the compiler), so no text is assembled at run time.
#define VARQESH_STALE_ATTACHMENTS "entity_id < 0 AND created_at <= datetime('now', '-1 day')"
constexpr const char* kSelectStaleSql = "SELECT stored_name FROM attachments WHERE " VARQESH_STALE_ATTACHMENTS;
constexpr const char* kDeleteStaleSql = "DELETE FROM attachments WHERE " VARQESH_STALE_ATTACHMENTS;
#undef VARQESH_STALE_ATTACHMENTS

#define VARQESH_ATTACHMENT_COLUMNS \
  "id, entity_type, entity_id, file_name, stored_name, mime_type, size_bytes, description, created_at"
constexpr const char* kSelectAttachmentSql = "SELECT " VARQESH_ATTACHMENT_COLUMNS " FROM attachments WHERE id = ?1";
constexpr const char* kSelectOwnerAttachmentsSql =
    "SELECT " VARQESH_ATTACHMENT_COLUMNS " FROM attachments WHERE entity_type = ?1 AND entity_id = ?2 ORDER BY id";
#undef VARQESH_ATTACHMENT_COLUMNS

// A stored name, the one column of the statements that read it.
std::string stored_name_of(const Row& r) { return first_text(r); }

// Reads the rows of one statement with the table's reader and joins the folder with each stored name.
auto attachment_reader(const fs::path& dir) {
  return [&dir, read = attachment_fields().reader()](const Row& r) {
    Attachment a = read(r);
    a.full_path = replace_invalid_utf8((dir / a.stored_name).string(), Utf8Replacement::EachStretch);
    return a;
  };
}

// ASCII lower case. Entity types and the known extensions are ASCII, and no other character lower-
// cases to one of their letters (the Kelvin sign becomes "k", which none of them holds), so this
// matches the way a full Unicode lower case would compare them.
std::string ascii_lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string trim_dots(const std::string& s) {
  const size_t first = s.find_first_not_of('.');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of('.') - first + 1);
}

}  // namespace

// ---- Names and types ----------------------------------------------------------------------------

std::string validate_attachment_entity_type(const std::string& entity_type) {
  const std::string normalised = ascii_lower(trim_unicode_whitespace(entity_type));
  if (normalised == "expense" || normalised == "income") return normalised;
  throw AppError("نوع پیوست نامعتبر است: " + quoted_input(entity_type));
}

std::string sanitize_file_name(const std::string& name) {
  std::string replaced = name;
  for (char& c : replaced) {
    switch (c) {
      case '\\':
      case '/':
      case ':':
      case '*':
      case '?':
      case '"':
      case '<':
      case '>':
      case '|':
        c = '_';
        break;
      default:
        break;
    }
  }
  const std::string cleaned = trim_dots(trim_unicode_whitespace(replaced));
  return cleaned.empty() ? "attachment" : cleaned;
}

std::optional<std::string> mime_type_for_extension(const std::string& extension) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"webp", "image/webp"},
      {"gif", "image/gif"},
      {"bmp", "image/bmp"},
      {"pdf", "application/pdf"},
      {"txt", "text/plain"},
      {"doc", "application/msword"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xls", "application/vnd.ms-excel"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
  };
  const std::string lower = ascii_lower(extension);
  for (const auto& [ext, type] : kTypes) {
    if (lower == ext) return type;
  }
  return std::nullopt;
}

std::optional<std::string> file_name_extension(const std::string& file_name) {
  const size_t dot = file_name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return file_name.substr(dot + 1);
}

std::string new_stored_name(const std::optional<std::string>& extension) {
  uuid_t id;
  uuid_generate_random(id);  // the system's random source
  char text[37];
  uuid_unparse_lower(id, text);
  std::string name = text;
  if (extension && !extension->empty()) name += "." + sanitize_file_name(*extension);
  return name;
}

bool is_generated_stored_name(const std::string& name) {
  constexpr size_t kUuidLength = 36;
  if (name.size() < kUuidLength) return false;
  for (size_t i = 0; i < kUuidLength; ++i) {
    const char c = name[i];
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  if (name[14] != '4' || std::string_view("89ab").find(name[19]) == std::string_view::npos) return false;
  if (name.size() == kUuidLength) return true;
  if (name[kUuidLength] != '.') return false;
  const std::string extension = name.substr(kUuidLength + 1);
  return !extension.empty() && extension.find('.') == std::string::npos && sanitize_file_name(extension) == extension;
}

bool is_plain_file_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
  if (name.find('\0') != std::string::npos) return false;
  return !fs::path(name).is_absolute();
}

// ---- Storage operations -------------------------------------------------------------------------

fs::path attachments_dir(AppHandle&) {
  const fs::path parent = resolve_database_path().parent_path();
  if (parent.empty()) throw AppError("مسیر دیتابیس قابل تشخیص نیست");
  const fs::path dir = parent / "attachments";
  if (entry_exists(dir)) return dir;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw AppError("ساخت پوشه پیوست‌ها ناموفق بود: " + ec.message());
  return dir;
}

Attachment insert_attachment(Connection& conn, const NewAttachment& n, const fs::path& dir) {
  conn.execute(
      "INSERT INTO attachments (entity_type, entity_id, file_name, stored_name, mime_type, size_bytes, description) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      {n.entity_type, n.entity_id, n.file_name, n.stored_name, n.mime_type, n.size_bytes, n.description});
  return conn.query_row(kSelectAttachmentSql, {conn.last_insert_rowid()}, attachment_reader(dir));
}

std::string attachment_stored_name(Connection& conn, int64_t id) {
  try {
    return conn.query_row("SELECT stored_name FROM attachments WHERE id = ?1", {id}, stored_name_of);
  } catch (const AppError&) {
    throw AppError(kAttachmentNotFoundText);
  }
}

std::vector<Attachment> list_entity_attachments(Connection& conn, const fs::path& dir, const std::string& entity_type,
                                                int64_t entity_id) {
  return conn.query_rows(kSelectOwnerAttachmentsSql, {entity_type, entity_id}, attachment_reader(dir));
}

std::map<int64_t, int64_t> count_attachments_by_entity(Connection& conn, const std::string& entity_type) {
  std::map<int64_t, int64_t> counts;
  static constexpr SelectColumns C({"entity_id", {"count", "COUNT(*)"}});
  static const std::string sql = "SELECT " + C.list() + " FROM attachments WHERE entity_type = ?1 GROUP BY entity_id";
  const auto rows = conn.query_rows(sql, {entity_type}, [](const Row& r) {
    return std::pair<int64_t, int64_t>(r.integer(C["entity_id"]), r.integer(C["count"]));
  });
  for (const auto& [owner, count] : rows) counts[owner] = count;
  return counts;
}

std::vector<std::string> delete_owner_attachment_rows(Connection& conn, const std::string& entity_type,
                                                      int64_t entity_id) {
  std::vector<std::string> names =
      conn.query_rows("SELECT stored_name FROM attachments WHERE entity_type = ?1 AND entity_id = ?2 ORDER BY id",
                      {entity_type, entity_id}, stored_name_of);
  conn.execute("DELETE FROM attachments WHERE entity_type = ?1 AND entity_id = ?2", {entity_type, entity_id});
  note_attachment_removals(conn, names);
  return names;
}

void note_attachment_removals(Connection& conn, const std::vector<std::string>& stored_names) {
  for (const std::string& name : stored_names) {
    if (!is_plain_file_name(name)) continue;
    conn.execute("INSERT OR IGNORE INTO attachment_removals (stored_name) VALUES (?1)", {name});
  }
}

void remove_unnamed_files(Connection& conn, const fs::path& dir, const std::vector<std::string>& stored_names) {
  // Removals no longer to be noted: the copy is gone, a row names it, or the name is no file's.
  std::vector<std::string> done;
  for (const std::string& name : stored_names) {
    if (!is_plain_file_name(name)) {
      std::cerr << "[Attachments] refused to remove a stored name that is not a plain file name\n";
      done.push_back(name);
      continue;
    }
    try {
      // Two rows may name one copy (a restored or hand-edited book): it stays while either is left.
      if (conn.query_integer("SELECT COUNT(*) FROM attachments WHERE stored_name = ?1", {name}) > 0) {
        done.push_back(name);
        continue;
      }
    } catch (const AppError&) {
      continue;
    }
    if (remove_attachment_copy(dir, name)) done.push_back(name);
  }
  if (done.empty()) return;
  try {
    Transaction tx(conn);
    for (const std::string& name : done) conn.execute("DELETE FROM attachment_removals WHERE stored_name = ?1", {name});
    tx.commit();
  } catch (const AppError&) {
    // Still noted: the next start finds the copies gone and forgets them then.
  }
}

void remove_waiting_attachment_copies(AppHandle& app) {
  auto db = app.lock_db();
  const fs::path dir = attachments_dir(app);
  Connection& conn = db.conn();
  remove_unnamed_files(conn, dir, conn.collect_rows("SELECT stored_name FROM attachment_removals", {}, stored_name_of));
}

namespace {

// The folders that backups hold right now: how many backups hold each, how many of them pack each
// copy, and the copies whose removal waits for them.
struct HeldFolder {
  int holds = 0;
  std::map<std::string, int> packed;
  std::set<fs::path> waiting;
};

std::mutex& held_folders_mutex() {
  static std::mutex m;
  return m;
}

std::map<fs::path, HeldFolder>& held_folders() {
  static std::map<fs::path, HeldFolder> folders;
  return folders;
}

}  // namespace

bool remove_attachment_copy(const fs::path& dir, const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(held_folders_mutex());
    const auto held = held_folders().find(dir);
    if (held != held_folders().end() && held->second.packed.count(name) > 0) {
      held->second.waiting.insert(dir / name);
      return false;
    }
  }
  std::error_code ec;
  fs::remove(dir / name, ec);
  return !ec;  // removed, or not there
}

AttachmentRemovalHold::AttachmentRemovalHold(AppHandle& app, fs::path dir, std::vector<std::string> packed)
    : app_(app), dir_(std::move(dir)), packed_(std::move(packed)) {
  std::lock_guard<std::mutex> lock(held_folders_mutex());
  HeldFolder& held = held_folders()[dir_];
  ++held.holds;
  for (const std::string& name : packed_) ++held.packed[name];
}

AttachmentRemovalHold::~AttachmentRemovalHold() {
  std::vector<fs::path> waiting;
  {
    std::lock_guard<std::mutex> lock(held_folders_mutex());
    const auto held = held_folders().find(dir_);
    for (const std::string& name : packed_) {
      if (--held->second.packed[name] == 0) held->second.packed.erase(name);
    }
    if (--held->second.holds == 0) {
      waiting.assign(held->second.waiting.begin(), held->second.waiting.end());
      held_folders().erase(held);
    }
  }
  // No row names these any more (that was checked when their removal was asked for), and a new
  // attachment gets a new UUID, never one of these names. They go even when a restore has switched
  // books meanwhile; their notes, in the book they belonged to, are forgotten when it next opens.
  for (const fs::path& file : waiting) {
    std::error_code ec;
    fs::remove(file, ec);
  }
  try {
    remove_waiting_attachment_copies(app_);
  } catch (const std::exception& e) {
    std::cerr << "[Attachments] removals after the backup failed: " << e.what() << std::endl;
  }
}

void cleanup_orphan_attachments(AppHandle& app, const fs::path& dir) {
  auto guard = app.lock_db();
  Connection& conn = guard.conn();
  std::vector<std::string> names;
  {
    Transaction tx(conn);
    // A row that cannot be read is skipped; its copy stays behind.
    names = conn.collect_rows(kSelectStaleSql, {}, stored_name_of);
    conn.execute(kDeleteStaleSql);
    note_attachment_removals(conn, names);
    tx.commit();
  }
  remove_unnamed_files(conn, dir, names);
}

}  // namespace varqesh
