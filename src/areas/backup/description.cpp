// Reading a chosen file before a restore, so that the page can name the backup the user is about to
// switch to, or say that the file is no backup at all. Only the description entry and the first
// bytes of the database are read, at most kDescriptionBytes of the description; nothing is unpacked
// and nothing is written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstring>
#include <memory>
#include <regex>

#include "areas/backup/backup.h"
#include "areas/backup/backup_files.h"
#include "db/location.h"
#include "db/open.h"
#include "util/error.h"
#include "util/text.h"

namespace varqesh {

namespace {

// The description is one short line; anything longer is not ours.
constexpr zip_uint64_t kDescriptionBytes = 4096;

struct ZipDiscarder {
  void operator()(zip_t* za) const { zip_discard(za); }
};
struct ZipEntryCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipReader = std::unique_ptr<zip_t, ZipDiscarder>;

// The zip archive at `path`; null when the file cannot be opened, is no regular file or cannot be
// read as an archive for another reason than not being one. A regular file that is no zip archive
// is no backup (kNotABackupText).
ZipReader open_archive(const std::string& path) {
  // Opened without blocking, so that a FIFO or a device never holds the page's question.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  int err = 0;
  ZipReader za(zip_fdopen(fd, ZIP_RDONLY, &err));
  if (!za) {
    ::close(fd);
    if (err == ZIP_ER_NOZIP) throw AppError(kNotABackupText);
  }
  return za;
}

// Refuses an archive whose top-level "database.db" is missing or does not begin as a database does,
// as the restore would. An entry that cannot be read is left for the restore to name.
void refuse_archive_without_database(zip_t* za) {
  const zip_int64_t index = zip_name_locate(za, kArchiveDatabaseEntry, 0);
  if (index < 0) throw AppError(kNotABackupText);
  std::unique_ptr<zip_file_t, ZipEntryCloser> in(zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0));
  if (!in) return;
  char head[sizeof kDatabaseFileHeader] = {};
  const zip_int64_t n = zip_fread(in.get(), head, sizeof head);
  if (n < 0) return;
  if (n != static_cast<zip_int64_t>(sizeof head) || std::memcmp(head, kDatabaseFileHeader, sizeof head) != 0) {
    throw AppError(kNotABackupText);
  }
}

// The description entry's text, when the archive holds a short one.
std::optional<std::string> description_text(zip_t* za) {
  zip_stat_t entry;
  zip_stat_init(&entry);
  if (zip_stat(za, kArchiveInfoEntry, ZIP_FL_ENC_GUESS, &entry) != 0 || !(entry.valid & ZIP_STAT_SIZE) ||
      entry.size > kDescriptionBytes) {
    return std::nullopt;
  }
  std::unique_ptr<zip_file_t, ZipEntryCloser> in(zip_fopen(za, kArchiveInfoEntry, ZIP_FL_ENC_GUESS));
  if (!in) return std::nullopt;
  std::string text(static_cast<size_t>(entry.size), '\0');
  if (zip_fread(in.get(), text.data(), entry.size) != static_cast<zip_int64_t>(entry.size)) return std::nullopt;
  return text;
}

}  // namespace

std::optional<ArchiveInfo> read_archive_description(const std::string& source_path) {
  const std::string source = trim_unicode_whitespace(source_path);
  if (!backup_files::has_zip_extension(source)) {
    // Restored where it lies: a database file, or nothing the restore could open.
    if (!source.empty() && entry_exists(source) && !is_database_file(source)) throw AppError(kNotABackupText);
    return std::nullopt;
  }
  const ZipReader za = open_archive(source);
  if (!za) return std::nullopt;
  refuse_archive_without_database(za.get());
  const std::optional<std::string> text = description_text(za.get());
  if (!text) return std::nullopt;
  const Json description = Json::parse(*text, nullptr, false);
  if (!description.is_object()) return std::nullopt;
  ArchiveInfo info;
  const auto created = description.find("created_at");
  static const std::regex kLocalTime(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
  if (created != description.end() && created->is_string() &&
      std::regex_match(created->get_ref<const std::string&>(), kLocalTime)) {
    info.created_at = created->get<std::string>();
  }
  const auto count = description.find("attachment_count");
  if (count != description.end() && count->is_number_unsigned()) info.attachment_count = count->get<uint64_t>();
  if (!info.created_at && !info.attachment_count) return std::nullopt;
  return info;
}

const RecordTable<ArchiveInfo>& ArchiveInfo::table() {
  using A = ArchiveInfo;
  static const RecordTable<A> table(
      {computed<&A::created_at>("createdAt"), computed<&A::attachment_count>("attachmentCount")});
  return table;
}

Json ArchiveInfo::to_json() const { return table().to_json(*this); }

}  // namespace varqesh
