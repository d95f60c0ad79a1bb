// The restore: an archive's whole listing checked first, its database and attachments unpacked into a
// new folder of the program's own, the unpacked (or chosen) book opened, integrity-checked and
// migrated by its path, and only then the pointer file rewritten and the connection swapped.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "app/book.h"
#include "areas/backup/backup.h"
#include "areas/backup/backup_files.h"
#include "areas/backup/progress.h"
#include "areas/settings/setting_keys.h"
#include "db/location.h"
#include "db/open.h"
#include "util/error.h"
#include "util/files.h"
#include "util/text.h"

namespace varqesh {

namespace fs = std::filesystem;

namespace {

enum class EntryKind { Database, Attachment, Skipped };

// One entry of the archive's listing, as the restore will treat it.
struct PlannedEntry {
  zip_uint64_t index = 0;
  std::string name;
  EntryKind kind = EntryKind::Skipped;
  uint64_t size = 0;
};

// A name as a message may show it: control characters as "?".
std::string shown_name(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

[[noreturn]] void refuse(const std::string& reason) { throw AppError(kArchiveInvalidPrefix + reason); }

EntryKind kind_of(const std::string& name) {
  if (name == kArchiveDatabaseEntry) return EntryKind::Database;
  const std::string folder = std::string(kArchiveAttachmentsFolder) + "/";
  if (name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0 &&
      name.find('/', folder.size()) == std::string::npos) {
    return EntryKind::Attachment;
  }
  return EntryKind::Skipped;  // folders, backup-info.json, files elsewhere
}

bool is_symbolic_link(zip_t* za, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0) return false;
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// ---- Names as the archive holds them ---------------------------------------------------------------
//
// libzip hands every entry's name over with each NUL byte in it replaced by a blank, so an entry
// "attachments/a<NUL>b" would be unpacked as "attachments/a b". The central directory is read once
// more here, byte for byte, to find the names that hold a NUL; each name read must be the one libzip
// gave with its NULs as blanks, so both readings are of the same directory.

uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char* p) { return le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16; }
uint64_t le64(const unsigned char* p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }

bool read_at(int fd, uint64_t offset, void* out, size_t n) {
  for (size_t done = 0; done < n;) {
    const ssize_t r = ::pread(fd, static_cast<char*>(out) + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

struct CentralDirectory {
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t entries = 0;
};

// The central directory that the end record names: the last end record whose comment runs to the
// file's end, and the ZIP64 record it points to when its fields are saturated.
std::optional<CentralDirectory> find_central_directory(int fd, uint64_t file_size) {
  constexpr size_t kEndRecord = 22;
  if (file_size < kEndRecord) return std::nullopt;
  const uint64_t tail_start = file_size - std::min<uint64_t>(file_size, kEndRecord + 0xffff);
  std::vector<unsigned char> tail(static_cast<size_t>(file_size - tail_start));
  if (!read_at(fd, tail_start, tail.data(), tail.size())) return std::nullopt;
  for (size_t i = tail.size() - kEndRecord + 1; i-- > 0;) {
    const unsigned char* end = tail.data() + i;
    if (le32(end) != 0x06054b50 || i + kEndRecord + le16(end + 20) != tail.size()) continue;
    CentralDirectory cd{le32(end + 16), le32(end + 12), le16(end + 10)};
    if (cd.entries == 0xffff || cd.size == 0xffffffff || cd.offset == 0xffffffff) {
      unsigned char locator[20], record[56];
      const uint64_t end_at = tail_start + i;
      if (end_at < sizeof locator || !read_at(fd, end_at - sizeof locator, locator, sizeof locator) ||
          le32(locator) != 0x07064b50 || !read_at(fd, le64(locator + 8), record, sizeof record) ||
          le32(record) != 0x06064b50) {
        return std::nullopt;
      }
      cd = {le64(record + 48), le64(record + 40), le64(record + 32)};
    }
    return cd;
  }
  return std::nullopt;
}

// Reads a stretch of the file front to back, a buffer at a time.
class StretchReader {
 public:
  StretchReader(int fd, uint64_t from, uint64_t to) : fd_(fd), at_(from), end_(to) {}
  bool read(unsigned char* out, size_t n) {
    while (n > 0) {
      if (pos_ == buffer_.size()) {
        const uint64_t left = end_ - at_;
        if (left == 0) return false;
        buffer_.resize(static_cast<size_t>(std::min<uint64_t>(left, 1 << 20)));
        if (!read_at(fd_, at_, buffer_.data(), buffer_.size())) return false;
        at_ += buffer_.size();
        pos_ = 0;
      }
      const size_t k = std::min(n, buffer_.size() - pos_);
      if (out) std::copy_n(buffer_.data() + pos_, k, out);
      if (out) out += k;
      pos_ += k;
      n -= k;
    }
    return true;
  }

 private:
  int fd_;
  uint64_t at_, end_;
  std::vector<unsigned char> buffer_;
  size_t pos_ = 0;
};

// The name in an entry's Unicode path field (Info-ZIP's 0x7075: version, CRC of the name, the name in
// UTF-8), which libzip gives in place of the name when the CRC matches; none without one.
std::optional<std::string> unicode_path_field(const std::string& extra) {
  for (size_t at = 0; at + 4 <= extra.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(extra.data() + at);
    const size_t size = le16(p + 2);
    if (at + 4 + size > extra.size()) break;
    if (le16(p) == 0x7075 && size >= 5) return extra.substr(at + 4 + 5, size - 5);
    at += 4 + size;
  }
  return std::nullopt;
}

// The names, by index, that hold a NUL byte in the central directory or in their Unicode path field.
// Refuses an archive whose directory cannot be read again as libzip read it.
std::map<zip_uint64_t, std::string> names_with_nul(zip_t* za, int fd, uint64_t file_size) {
  const std::string unreadable = "فهرست آرشیو خوانا نیست";
  const std::optional<CentralDirectory> cd = find_central_directory(fd, file_size);
  const zip_int64_t count = zip_get_num_entries(za, 0);
  if (!cd || count < 0 || cd->entries != static_cast<uint64_t>(count) || cd->offset > file_size ||
      cd->size > file_size - cd->offset) {
    refuse(unreadable);
  }
  std::map<zip_uint64_t, std::string> found;
  StretchReader in(fd, cd->offset, cd->offset + cd->size);
  auto read_text = [&](size_t n) {
    std::string text(n, '\0');
    if (!in.read(reinterpret_cast<unsigned char*>(text.data()), n)) refuse(unreadable);
    return text;
  };
  for (zip_uint64_t i = 0; i < cd->entries; ++i) {
    unsigned char header[46];
    if (!in.read(header, sizeof header) || le32(header) != 0x02014b50) refuse(unreadable);
    const std::string raw = read_text(le16(header + 28));
    const std::optional<std::string> unicode = unicode_path_field(read_text(le16(header + 30)));
    if (!in.read(nullptr, le16(header + 32))) refuse(unreadable);
    std::string blanked = raw;
    std::replace(blanked.begin(), blanked.end(), '\0', ' ');
    const char* given = zip_get_name(za, i, ZIP_FL_ENC_RAW);
    if (!given || (blanked != given && unicode != given)) refuse(unreadable);
    if (raw.find('\0') != std::string::npos) found[i] = raw;
    if (unicode && unicode->find('\0') != std::string::npos) found[i] = *unicode;
  }
  return found;
}

// Reads the whole listing and decides about every entry before anything is written: an unsafe name,
// a symbolic link, a duplicate, an encrypted entry, a method the reader cannot unpack or more than
// the limits refuse the archive.
// `fd` reads the archive's `file_size` bytes for the names as they stand (names_with_nul).
std::vector<PlannedEntry> plan_entries(zip_t* za, int fd, uint64_t file_size, const RestoreLimits& limits) {
  const zip_int64_t count = zip_get_num_entries(za, 0);
  if (count < 0) refuse(zip_strerror(za));
  if (static_cast<uint64_t>(count) > limits.entries)
    refuse("تعداد فایل‌های آرشیو بیش از حد مجاز است");
  const std::map<zip_uint64_t, std::string> with_nul = names_with_nul(za, fd, file_size);
  std::vector<PlannedEntry> plan;
  std::set<std::string> names;
  uint64_t total = 0;
  bool has_database = false;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      throw AppError(std::string("خواندن فایل پشتیبان ناموفق بود: ") + zip_strerror(za));
    }
    PlannedEntry e;
    e.index = i;
    const auto real = with_nul.find(i);
    e.name = real != with_nul.end() ? real->second : std::string(st.name);
    if (!is_safe_entry_name(e.name)) refuse("نام ناامن در آرشیو: «" + shown_name(e.name) + "»");
    if (!names.insert(e.name).second) refuse("نام تکراری در آرشیو: «" + e.name + "»");
    if (is_symbolic_link(za, i)) refuse("پیوند نمادین در آرشیو: «" + e.name + "»");
    e.kind = kind_of(e.name);
    if (e.kind == EntryKind::Skipped) continue;
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      refuse("فایل رمزگذاری‌شده در آرشیو: «" + e.name + "»");
    }
    if (!(st.valid & ZIP_STAT_COMP_METHOD) || !zip_compression_method_supported(st.comp_method, 0)) {
      refuse("روش فشرده‌سازی پشتیبانی‌نشده در آرشیو: «" + e.name + "»");
    }
    e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    const uint64_t cap = e.kind == EntryKind::Database ? limits.database_bytes : limits.attachment_bytes;
    if (!(st.valid & ZIP_STAT_SIZE) || e.size > cap) refuse("حجم «" + e.name + "» بیش از حد مجاز است");
    total += e.size;
    if (total > limits.total_bytes) refuse("حجم کل آرشیو بیش از حد مجاز است");
    has_database = has_database || e.kind == EntryKind::Database;
    plan.push_back(std::move(e));
  }
  if (!has_database) throw AppError(kArchiveWithoutDatabaseText);
  return plan;
}

// Removes the restore folder of this run, with everything unpacked into it, unless released.
class FolderGuard {
 public:
  explicit FolderGuard(fs::path folder) : folder_(std::move(folder)) {}
  ~FolderGuard() {
    if (folder_.empty()) return;
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  FolderGuard(const FolderGuard&) = delete;
  FolderGuard& operator=(const FolderGuard&) = delete;
  void release() { folder_.clear(); }

 private:
  fs::path folder_;
};

struct ZipCloser {
  void operator()(zip_t* za) const { zip_discard(za); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Unpacks one entry into the new file `target`, never more bytes than the entry declares.
void extract_entry(zip_t* za, const PlannedEntry& e, const fs::path& target, uint64_t& unpacked,
                   ProgressReporter& progress) {
  const std::string failure = "استخراج فایل پشتیبان ناموفق بود: ";
  std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(za, e.index, 0));
  if (!in) throw AppError(std::string("خواندن فایل پشتیبان ناموفق بود: ") + zip_strerror(za));
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0)
    throw AppError("نوشتن فایل بازیابی‌شده ناموفق بود: " + system_error_text(errno));
  std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* p) {
    ::close(*p);
    delete p;
  });
  std::vector<char> buf(1 << 16);
  uint64_t written = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(in.get(), buf.data(), buf.size());
    if (n < 0) throw AppError(failure + zip_file_strerror(in.get()));
    if (n == 0) break;
    if (written + static_cast<uint64_t>(n) > e.size) {
      throw AppError(failure + "«" + e.name + "» بیش از حجمی که اعلام کرده است دارد");
    }
    for (zip_int64_t off = 0; off < n;) {
      const ssize_t w = ::write(fd, buf.data() + off, static_cast<size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) throw AppError(failure + system_error_text(errno));
      off += w;
    }
    written += static_cast<uint64_t>(n);
    unpacked += static_cast<uint64_t>(n);
    progress.advance(unpacked);
  }
  if (written != e.size) throw AppError(failure + "«" + e.name + "» ناقص است");
  if (::fsync(fd) != 0) throw AppError(failure + system_error_text(errno));
}

std::mutex& restore_mutex() {
  static std::mutex m;
  return m;
}

// The mark of a restore folder that is not yet the book in use (kRestoreIncompleteMark), held locked
// from the folder's first moment: a start that finds it unheld knows the restore was cut off.
class RestoreMark {
 public:
  RestoreMark() = default;
  // Creates and locks the mark in `folder`. Throws AppError with the system's text.
  explicit RestoreMark(const fs::path& folder) : path_(folder / kRestoreIncompleteMark) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) throw AppError(system_error_text(errno));
    if (!lock_new_file(fd_, path_)) {
      ::close(fd_);
      fd_ = -1;
      throw AppError(system_error_text(EAGAIN));
    }
  }
  RestoreMark(RestoreMark&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }
  RestoreMark& operator=(RestoreMark&& other) noexcept {
    std::swap(fd_, other.fd_);
    std::swap(path_, other.path_);
    return *this;
  }
  // The lock goes with the descriptor; the mark stays, for a folder given up goes with it.
  ~RestoreMark() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The folder is complete, or its book is in use: the mark goes.
  void clear() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  fs::path path_;
};

// An archive unpacked, its folder still marked.
struct Unpacked {
  UnpackedArchive archive;
  RestoreMark mark;
};

Unpacked unpack_archive(const std::string& archive_path, const RestoreLimits& limits, ProgressReporter& progress);

}  // namespace

bool is_safe_entry_name(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == '\\' || c == ':') return false;
  }
  // Parts between slashes; a folder entry's final slash ends the name without an empty part.
  const std::string body = name.back() == '/' ? name.substr(0, name.size() - 1) : name;
  if (body.empty()) return false;
  size_t start = 0;
  for (;;) {
    const size_t end = body.find('/', start);
    const std::string part = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

namespace {

Unpacked unpack_archive(const std::string& archive_path, const RestoreLimits& limits, ProgressReporter& progress) {
  progress.stage("check");
  // Opened without blocking, so that a FIFO or a device never holds the restore, and read only when
  // it is a regular file.
  const int fd = ::open(archive_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw AppError("باز کردن فایل پشتیبان ناموفق بود: " + system_error_text(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    throw AppError("باز کردن فایل پشتیبان ناموفق بود: " + system_error_text(err));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // A descriptor of its own for reading the names again: libzip owns `fd` from here on.
  const int names_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (names_fd < 0) {
    const int dup_err = errno;
    ::close(fd);
    throw AppError("باز کردن فایل پشتیبان ناموفق بود: " + system_error_text(dup_err));
  }
  std::unique_ptr<int, void (*)(int*)> names_closer(new int(names_fd), [](int* p) {
    ::close(*p);
    delete p;
  });
  int err = 0;
  std::unique_ptr<zip_t, ZipCloser> za(zip_fdopen(fd, ZIP_RDONLY | ZIP_CHECKCONS, &err));
  if (!za) {
    ::close(fd);
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    const std::string text = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    refuse(text);
  }
  const std::vector<PlannedEntry> plan = plan_entries(za.get(), names_fd, static_cast<uint64_t>(st.st_size), limits);
  uint64_t total = 0;
  for (const PlannedEntry& e : plan) total += e.size;

  fs::path app_dir;
  try {
    app_dir = app_data_dir();
  } catch (const AppError& e) {
    throw AppError(std::string("مسیر داده برنامه یافت نشد: ") + e.text());
  }
  struct statvfs vfs;
  if (::statvfs(app_dir.c_str(), &vfs) == 0) {
    const unsigned __int128 free_bytes = static_cast<unsigned __int128>(vfs.f_bavail) * vfs.f_frsize;
    if (free_bytes < static_cast<unsigned __int128>(total) + kRestoreDiskReserve) {
      throw AppError("فضای خالی دیسک برای بازیابی کافی نیست");
    }
  }

  UnpackedArchive out;
  try {
    out.folder = backup_files::create_unique_folder(
        app_dir / (kRestoreFolderPrefix + backup_files::local_time_text("%Y%m%d_%H%M%S")));
  } catch (const AppError& e) {
    throw AppError(std::string("ایجاد پوشه بازیابی ناموفق بود: ") + e.text());
  }
  FolderGuard guard(out.folder);
  RestoreMark mark;
  try {
    mark = RestoreMark(out.folder);
  } catch (const AppError& e) {
    throw AppError(std::string("ایجاد پوشه بازیابی ناموفق بود: ") + e.text());
  }
  progress.stage("extract", total);
  const fs::path attachments = out.folder / kArchiveAttachmentsFolder;
  bool attachments_made = false;
  uint64_t unpacked = 0;
  for (const PlannedEntry& e : plan) {
    fs::path target = out.folder / kArchiveDatabaseEntry;
    if (e.kind == EntryKind::Attachment) {
      if (!attachments_made) {
        if (::mkdir(attachments.c_str(), 0755) != 0) {
          throw AppError("ایجاد پوشه بازیابی ناموفق بود: " + system_error_text(errno));
        }
        attachments_made = true;
      }
      target = out.folder / e.name;
    }
    extract_entry(za.get(), e, target, unpacked, progress);
    if (e.kind == EntryKind::Database) out.database = target;
  }
  try {
    if (attachments_made) backup_files::sync_path(attachments);
    backup_files::sync_path(out.folder);
  } catch (const AppError& e) {
    throw AppError(std::string("استخراج فایل پشتیبان ناموفق بود: ") + e.text());
  }
  guard.release();
  return Unpacked{std::move(out), std::move(mark)};
}

}  // namespace

UnpackedArchive restore_database_from_zip(AppHandle&, const std::string& archive_path, const RestoreLimits& limits,
                                          ProgressReporter& progress) {
  Unpacked unpacked = unpack_archive(archive_path, limits, progress);
  unpacked.mark.clear();
  return unpacked.archive;
}

UnpackedArchive restore_database_from_zip(AppHandle& app, const std::string& archive_path,
                                          const RestoreLimits& limits) {
  ProgressReporter progress(app, "restore");
  return restore_database_from_zip(app, archive_path, limits, progress);
}

void restore_database(AppHandle& app, const std::string& source_path, const RestoreLimits& limits) {
  const std::string source = trim_unicode_whitespace(source_path);
  if (source.empty() || !entry_exists(source)) throw AppError(kBackupNotFoundText);
  std::lock_guard<std::mutex> one_at_a_time(restore_mutex());
  ProgressReporter progress(app, "restore");
  std::string database = source;
  fs::path folder;
  RestoreMark mark;  // kept until the switch: a restore cut off before it leaves a marked folder
  if (backup_files::has_zip_extension(source)) {
    Unpacked unpacked = unpack_archive(source, limits, progress);
    folder = unpacked.archive.folder;
    database = unpacked.archive.database.string();
    mark = std::move(unpacked.mark);
  }
  FolderGuard guard(folder);  // declared before the connection, so the connection closes first
  // A file that does not even begin as a database is no backup: said in one sentence, not as a
  // database's failure to open.
  if (!is_database_file(database)) throw AppError(kNotABackupText);
  progress.stage("open");
  const std::string preparing = "خطا در آماده‌سازی دیتابیس: ";
  std::unique_ptr<Connection> conn;
  try {
    conn = open_existing_database(database);
  } catch (const AppError& e) {
    throw AppError(preparing + e.text());
  }
  // The book unpacked is the book as this archive caught it, so its last backup is this archive.
  // Its copy was taken before the backup recorded itself, and still names the backup before it.
  if (!folder.empty()) {
    const std::optional<ArchiveInfo> info = read_archive_description(source);
    try {
      if (info && info->created_at) store_setting(*conn, kLastBackupKey, *info->created_at);
    } catch (const AppError& e) {
      throw AppError(preparing + e.text());
    }
  }
  // The pointer file is rewritten under the book's lock, just before the swap: a command that locks
  // next finds the new book and the attachments folder beside it together (a backup resolves the
  // folder under the same lock).
  app.install_connection(std::move(conn), [&] {
    try {
      write_database_path_file(database);
    } catch (const AppError& e) {
      throw AppError(std::string("خطا در تغییر مسیر دیتابیس: ") + e.text());
    }
  });
  guard.release();
  mark.clear();
  progress.stage("done");
}

void restore_database(AppHandle& app, const std::string& source_path) {
  restore_database(app, source_path, RestoreLimits{});
}

}  // namespace varqesh
