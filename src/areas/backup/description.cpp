// Reading an archive's description before a restore, so that the page can name the backup the user
// is about to switch to. Only the description entry is read, and at most kDescriptionBytes of it;
// nothing is unpacked and nothing is written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <memory>
#include <regex>

#include "areas/backup/backup.h"
#include "areas/backup/backup_files.h"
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

// The description entry's text, when the file is a zip archive that holds a short one.
std::optional<std::string> description_text(const std::string& path) {
  // Opened without blocking, so that a FIFO or a device never holds the page's question.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  int err = 0;
  std::unique_ptr<zip_t, ZipDiscarder> za(zip_fdopen(fd, ZIP_RDONLY, &err));
  if (!za) {
    ::close(fd);
    return std::nullopt;
  }
  zip_stat_t entry;
  zip_stat_init(&entry);
  if (zip_stat(za.get(), kArchiveInfoEntry, ZIP_FL_ENC_GUESS, &entry) != 0 || !(entry.valid & ZIP_STAT_SIZE) ||
      entry.size > kDescriptionBytes) {
    return std::nullopt;
  }
  std::unique_ptr<zip_file_t, ZipEntryCloser> in(zip_fopen(za.get(), kArchiveInfoEntry, ZIP_FL_ENC_GUESS));
  if (!in) return std::nullopt;
  std::string text(static_cast<size_t>(entry.size), '\0');
  if (zip_fread(in.get(), text.data(), entry.size) != static_cast<zip_int64_t>(entry.size)) return std::nullopt;
  return text;
}

}  // namespace

std::optional<ArchiveInfo> read_archive_description(const std::string& source_path) {
  const std::string source = trim_unicode_whitespace(source_path);
  if (!backup_files::has_zip_extension(source)) return std::nullopt;
  const std::optional<std::string> text = description_text(source);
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
