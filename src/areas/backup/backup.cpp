// The backup archive: a consistent copy of the live database taken under the book's lock by SQLite's
// online backup, then zipped by libzip with the attachments and the description, into a temporary
// file that is renamed over the target once it is complete and on the disk. Every entry is Deflate:
// at zlib's default level (6), and at the fast level (1) for files that are compressed already
// (photos, PDFs, zip containers), where harder work gains nothing and costs most of the time.
//
// The attachments packed are listed under the same hold of the lock as the copy is taken: the files
// of the folder that the copy's rows name, nothing else (not a file on its way in, nor one of the
// user's, nor the backup's own temporary files). From then until the backup is done, a copy whose
// row is deleted stays in the folder (AttachmentRemovalHold), so the archive holds every file its
// copy names; one that vanishes all the same (removed by hand) is left out, not a failure. Its
// removal is noted in the book with the delete, and carried out when the backup ends, or, when the
// backup is cut off, at the next start.
//
// Both temporary files stay locked (flock) for the whole run, and are noted in the list of temporary
// files of the application folder from before they are made until they are gone. A backup cut off
// (the program killed, the machine lost) leaves them behind, a whole copy of the book and a partial
// archive each time; the next backup to the same archive, and the next start, remove those of them
// that no running backup holds (leftovers.cpp).
//
// libzip writes the whole archive in zip_close. Its entries read their files through our own small
// source (EntrySource): each file is opened only when its turn comes (so a folder of thousands of
// attachments never holds thousands of descriptors), a failure names the entry it happened in, and
// every byte read moves the progress shown on the page.
#include "areas/backup/backup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "app/book.h"
#include "areas/attachments/attachments.h"
#include "areas/backup/backup_files.h"
#include "areas/backup/progress.h"
#include "areas/settings/database.h"
#include "areas/settings/setting_keys.h"
#include "db/location.h"
#include "util/error.h"
#include "util/files.h"
#include "util/text.h"
#include "util/utf8.h"

namespace varqesh {

namespace fs = std::filesystem;
using backup_files::local_time_text;

const RecordTable<BackupResult>& BackupResult::table() {
  using B = BackupResult;
  static const RecordTable<B> table({
      computed<&B::path>("path"),
      computed<&B::attachment_count>("attachmentCount"),
      computed<&B::size_bytes>("sizeBytes"),
  });
  return table;
}

Json BackupResult::to_json() const { return table().to_json(*this); }

namespace {

// What each step of a backup says when it fails, before the reason.
constexpr const char* kCheckpointFailedPrefix =
    "آماده‌سازی دیتابیس برای پشتیبان‌گیری انجام نشد: ";
constexpr const char* kCreateBackupFailedPrefix = "ایجاد فایل پشتیبان ناموفق بود: ";
constexpr const char* kCopyStartFailedPrefix =
    "آغاز رونوشت‌برداری از دیتابیس انجام نشد: ";
constexpr const char* kCopyFailedPrefix = "رونوشت‌برداری از دیتابیس انجام نشد: ";

// The live database and the files SQLite keeps beside it.
std::vector<fs::path> live_database_files() {
  const fs::path db = resolve_database_path();
  return {db, db.string() + "-wal", db.string() + "-shm", db.string() + "-journal"};
}

// The time every entry carries: now in UTC, written into the entries' date fields as it reads in
// UTC (libzip writes a time in local time, so it gets the instant whose local reading is UTC's).
time_t entry_time() {
  const time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  utc.tm_isdst = -1;
  const time_t shifted = std::mktime(&utc);
  return shifted == static_cast<time_t>(-1) ? now : shifted;
}

// What one archive being written shares with its entries' sources.
struct ArchiveJob {
  ProgressReporter* progress = nullptr;
  uint64_t bytes_read = 0;
  int pass = 0;                        // how many times libzip has begun writing the archive
  std::string failure;                 // the first failure of a source, as the user reads it
  std::vector<zip_uint64_t> vanished;  // attachment entries whose file was gone at its turn
};

// One entry's data for libzip: a file read when its turn comes, or a text made for each pass.
struct EntrySource {
  ArchiveJob* job;
  std::string entry;
  fs::path path;                           // a file entry
  std::function<std::string()> make_text;  // a text entry
  bool may_vanish = false;                 // an attachment, left out when its file is gone
  zip_uint64_t index = 0;
  std::string text;
  int text_pass = -1;
  size_t text_pos = 0;
  int fd = -1;
  zip_error_t error;

  zip_int64_t fail(int zip_code, int err, const std::string& what) {
    if (job->failure.empty()) job->failure = what + system_error_text(err);
    zip_error_set(&error, zip_code, err);
    return -1;
  }
  void ensure_text() {
    if (make_text && text_pass != job->pass) {
      text = make_text();
      text_pass = job->pass;
    }
  }
};

zip_int64_t entry_source_callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<EntrySource*>(userdata);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      if (s->make_text) {
        s->ensure_text();
        s->text_pos = 0;
        return 0;
      }
      s->fd = ::open(s->path.c_str(), O_RDONLY | O_CLOEXEC);
      if (s->fd < 0 && errno == ENOENT && s->may_vanish) {
        s->job->vanished.push_back(s->index);
        zip_error_set(&s->error, ZIP_ER_OPEN, ENOENT);
        return -1;
      }
      if (s->fd < 0) return s->fail(ZIP_ER_OPEN, errno, "خواندن «" + s->entry + "» ناموفق بود: ");
      return 0;
    case ZIP_SOURCE_READ: {
      if (s->make_text) {
        const size_t n = std::min<size_t>(len, s->text.size() - s->text_pos);
        std::copy_n(s->text.data() + s->text_pos, n, static_cast<char*>(data));
        s->text_pos += n;
        return static_cast<zip_int64_t>(n);
      }
      ssize_t n;
      do {
        n = ::read(s->fd, data, len);
      } while (n < 0 && errno == EINTR);
      if (n < 0) return s->fail(ZIP_ER_READ, errno, "فشرده‌سازی «" + s->entry + "» ناموفق بود: ");
      s->job->bytes_read += static_cast<uint64_t>(n);
      s->job->progress->advance(s->job->bytes_read);
      return n;
    }
    case ZIP_SOURCE_CLOSE:
      if (s->fd >= 0) ::close(s->fd);
      s->fd = -1;
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &s->error);
      if (!st) return -1;
      zip_stat_init(st);
      if (s->make_text) {
        s->ensure_text();
        st->size = s->text.size();
        st->valid |= ZIP_STAT_SIZE;
      } else {
        struct stat fst;
        if (::stat(s->path.c_str(), &fst) == 0) {
          st->size = static_cast<zip_uint64_t>(fst.st_size);
          st->valid |= ZIP_STAT_SIZE;
        }
      }
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
      if (s->fd >= 0) ::close(s->fd);
      zip_error_fini(&s->error);
      delete s;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
    default:
      zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// Where libzip writes the archive: straight into our locked temporary file through its descriptor.
// (Opened by its path, libzip would write into a temporary file of its own beside it and rename
// that over ours, which neither holds our lock nor is known to the cleaner of leftovers.)
struct ArchiveOutput {
  int fd;
  zip_error_t error;

  zip_int64_t fail(int zip_code) {
    zip_error_set(&error, zip_code, errno);
    return -1;
  }
};

zip_int64_t archive_output_callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* out = static_cast<ArchiveOutput*>(userdata);
  switch (cmd) {
    case ZIP_SOURCE_STAT: {
      // A new archive, opened truncated: nothing of it is ever read.
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &out->error);
      if (!st) return -1;
      zip_stat_init(st);
      st->size = 0;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_TELL:
      return 0;
    case ZIP_SOURCE_BEGIN_WRITE:
      if (::ftruncate(out->fd, 0) != 0 || ::lseek(out->fd, 0, SEEK_SET) < 0) return out->fail(ZIP_ER_WRITE);
      return 0;
    case ZIP_SOURCE_WRITE: {
      const char* bytes = static_cast<const char*>(data);
      zip_uint64_t written = 0;
      while (written < len) {
        const ssize_t n = ::write(out->fd, bytes + written, len - written);
        if (n < 0) {
          if (errno == EINTR) continue;
          return out->fail(ZIP_ER_WRITE);
        }
        written += static_cast<zip_uint64_t>(n);
      }
      return static_cast<zip_int64_t>(written);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
      auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &out->error);
      if (!args) return -1;
      if (::lseek(out->fd, static_cast<off_t>(args->offset), args->whence) < 0) return out->fail(ZIP_ER_SEEK);
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: {
      const off_t at = ::lseek(out->fd, 0, SEEK_CUR);
      if (at < 0) return out->fail(ZIP_ER_TELL);
      return static_cast<zip_int64_t>(at);
    }
    case ZIP_SOURCE_COMMIT_WRITE:
      return 0;  // made durable by the caller before the rename
    case ZIP_SOURCE_ROLLBACK_WRITE:
      if (::ftruncate(out->fd, 0) != 0) return out->fail(ZIP_ER_WRITE);
      return 0;
    case ZIP_SOURCE_REMOVE:
      // An archive without entries: the file stays, empty, and goes with the temporary file.
      if (::ftruncate(out->fd, 0) != 0) return out->fail(ZIP_ER_WRITE);
      return 0;
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&out->error, data, len);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&out->error);
      delete out;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                            ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                            ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
    default:
      zip_error_set(&out->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// zlib's levels: its default, and the fastest for data that is compressed already.
constexpr zip_uint32_t kDefaultDeflateLevel = 6;
constexpr zip_uint32_t kFastDeflateLevel = 1;

// The level for a file by its name's extension: the fast one for photos, PDFs and zip containers
// (office documents among them), whose bytes Deflate hardly shrinks.
zip_uint32_t deflate_level_for(const std::string& name) {
  static const char* const kCompressed[] = {"jpg", "jpeg", "png", "gif", "webp", "pdf", "zip", "docx", "xlsx"};
  const std::optional<std::string> extension = file_name_extension(name);
  if (!extension) return kDefaultDeflateLevel;
  std::string lower = *extension;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  for (const char* known : kCompressed) {
    if (lower == known) return kFastDeflateLevel;
  }
  return kDefaultDeflateLevel;
}

// The archive being written: libzip's handle over a temporary file of ours, open as `fd`.
class ArchiveWriter {
 public:
  ArchiveWriter(int fd, ProgressReporter& progress) {
    job_.progress = &progress;
    auto* out = new ArchiveOutput{fd, {}};
    zip_error_init(&out->error);
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_function_create(archive_output_callback, out, &ze);
    if (src) {
      za_ = zip_open_from_source(src, ZIP_CREATE | ZIP_TRUNCATE, &ze);
      if (!za_) zip_source_free(src);  // frees `out` too
    } else {
      zip_error_fini(&out->error);
      delete out;
    }
    if (!za_) {
      const std::string text = zip_error_strerror(&ze);
      zip_error_fini(&ze);
      throw AppError(kCreateBackupFailedPrefix + text);
    }
    zip_error_fini(&ze);
    mtime_ = entry_time();
  }
  ~ArchiveWriter() {
    if (za_) zip_discard(za_);
  }
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // A file entry of `size` bytes. An attachment (`may_vanish`) whose file is gone when its turn comes
  // is left out of the archive.
  void add_file(const fs::path& source, const std::string& entry, uint64_t size, bool may_vanish) {
    auto* s = new EntrySource{&job_, entry, source, {}, may_vanish, 0, {}, -1, 0, -1, {}};
    const zip_uint64_t index =
        add(s, "شروع فشرده‌سازی «" + entry + "» ناموفق بود: ", deflate_level_for(entry));
    sizes_[index] = size;
    total_ += size;
    if (may_vanish) ++attachments_;
  }

  // A text entry whose content is made when libzip asks for it, anew for each pass.
  void add_text(const std::string& entry, std::function<std::string()> make_text, const std::string& failure) {
    auto* s = new EntrySource{&job_, entry, {}, std::move(make_text), false, 0, {}, -1, 0, -1, {}};
    add(s, failure, kDefaultDeflateLevel);
  }

  // The bytes of the file entries, and the attachment entries still in the archive.
  uint64_t total_bytes() const { return total_; }
  uint64_t attachment_count() const { return attachments_; }

  // Writes everything and closes the file. When attachments vanished, they are dropped and the archive
  // is written again without them. Failure: the first source's failure, else the text of `closing`
  // and libzip's error.
  void close(const std::string& closing) {
    for (;;) {
      if (zip_close(za_) == 0) {
        za_ = nullptr;
        return;
      }
      if (job_.vanished.empty() || !job_.failure.empty()) {
        throw AppError(job_.failure.empty() ? closing + zip_strerror(za_) : job_.failure);
      }
      // libzip gave the file back untouched: drop what vanished and begin again.
      for (const zip_uint64_t index : job_.vanished) {
        if (zip_delete(za_, index) != 0) throw AppError(closing + zip_strerror(za_));
        total_ -= sizes_[index];
        --attachments_;
      }
      job_.vanished.clear();
      job_.bytes_read = 0;
      ++job_.pass;
      job_.progress->stage("archive", total_);
    }
  }

 private:
  zip_uint64_t add(EntrySource* s, const std::string& failure, zip_uint32_t level) {
    zip_error_init(&s->error);
    zip_source_t* src = zip_source_function(za_, entry_source_callback, s);
    if (!src) {
      zip_error_fini(&s->error);
      delete s;
      throw AppError(failure + zip_strerror(za_));
    }
    const zip_int64_t index = zip_file_add(za_, s->entry.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(src);
      throw AppError(failure + zip_strerror(za_));
    }
    const auto i = static_cast<zip_uint64_t>(index);
    s->index = i;
    if (zip_set_file_compression(za_, i, ZIP_CM_DEFLATE, level) != 0 || zip_file_set_mtime(za_, i, mtime_, 0) != 0) {
      throw AppError(failure + zip_strerror(za_));
    }
    return i;
  }

  zip_t* za_ = nullptr;
  ArchiveJob job_;
  time_t mtime_ = 0;
  std::map<zip_uint64_t, uint64_t> sizes_;
  uint64_t total_ = 0;
  uint64_t attachments_ = 0;
};

// A file of the attachments folder that goes into the archive.
struct AttachmentFile {
  fs::path path;
  std::string name;
  uint64_t size = 0;
};

// The regular files directly inside the folder (links followed) that a row of `conn` names, in the
// order the listing gives them. A name the restore would refuse is left out, with a line on
// standard error, so that every archive written here can be restored.
std::vector<AttachmentFile> list_attachment_files(Connection& conn, const fs::path& dir) {
  const std::vector<std::string> named = conn.query_rows("SELECT stored_name FROM attachments", {}, first_text);
  const std::set<std::string> rows(named.begin(), named.end());
  std::vector<AttachmentFile> files;
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    if (errno == ENOENT) return files;
    throw AppError("خواندن پوشه مدارک ناموفق بود: " + system_error_text(errno));
  }
  std::unique_ptr<DIR, int (*)(DIR*)> closer(d, ::closedir);
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string raw = e->d_name;
    if (!rows.count(raw)) continue;
    const fs::path path = dir / raw;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::string name = replace_invalid_utf8(raw, Utf8Replacement::EachStretch);
    if (!is_safe_entry_name(name)) {
      std::cerr << "[Backup] left out of the archive, its name cannot be restored: " << name << std::endl;
      continue;
    }
    files.push_back({path, name, static_cast<uint64_t>(st.st_size)});
    errno = 0;
  }
  if (errno != 0) throw AppError("خواندن پوشه مدارک ناموفق بود: " + system_error_text(errno));
  return files;
}

// A temporary file of this run, locked from its creation until it goes out of scope; then it is
// removed (still under the lock), unless released, and dropped from the list of temporary files.
class TempFile {
 public:
  explicit TempFile(backup_files::LockedFile file) : file_(std::move(file)) {}
  ~TempFile() {
    if (!file_.path.empty()) ::unlink(file_.path.c_str());
    backup_files::drop_temporary_files(file_.listed);
    if (file_.fd >= 0) ::close(file_.fd);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const fs::path& path() const { return file_.path; }
  int fd() const { return file_.fd; }
  // The file now stands under another name and stays.
  void release() { file_.path.clear(); }

 private:
  backup_files::LockedFile file_;
};

constexpr const char* kInsideAttachmentsText =
    "مسیر پشتیبان نمی‌تواند داخل پوشه مدارک باشد";

// Refuses an archive in the attachments folder or below it (links resolved): it would be taken
// for an attachment of the book.
void refuse_archive_in(const fs::path& archive, const fs::path& attachments) {
  std::error_code ec1, ec2;
  const fs::path target = fs::weakly_canonical(fs::absolute(archive), ec1);
  const fs::path folder = fs::weakly_canonical(fs::absolute(attachments), ec2);
  if (!ec1 && !ec2 && path_lies_in(target, folder)) throw AppError(kInsideAttachmentsText);
}

// What the backup takes under one hold of the book's lock: the copy, then the attachments folder of
// that same book (a restore switches both under the lock), the files of it that the copy's rows
// name, and the hold that keeps those files until they are packed.
struct Snapshot {
  fs::path attachments;
  std::vector<AttachmentFile> files;
  std::unique_ptr<AttachmentRemovalHold> hold;
};

Snapshot take_snapshot(AppHandle& app, const fs::path& archive, const fs::path& path, ProgressReporter& progress) {
  auto db = app.lock_db();
  Snapshot snapshot;
  snapshot.attachments = attachments_dir(app);
  refuse_archive_in(archive, snapshot.attachments);
  sqlite3* source = db.conn().handle();
  char* err = nullptr;
  if (sqlite3_exec(source, "PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, &err) != SQLITE_OK) {
    const std::string text = err ? err : sqlite3_errmsg(source);
    sqlite3_free(err);
    throw AppError(kCheckpointFailedPrefix + database_error_text(sqlite3_errcode(source), text), ErrorKind::Database);
  }
  sqlite3* target = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> target_guard(target, sqlite3_close_v2);
  if (rc != SQLITE_OK) {
    throw AppError(
        kCreateBackupFailedPrefix + database_error_text(rc, target ? sqlite3_errmsg(target) : sqlite3_errstr(rc)),
        ErrorKind::Database);
  }
  // A scratch copy, zipped and removed right after: no need to wait for the disk on each step.
  sqlite3_exec(target, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
  sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
  if (!backup) {
    throw AppError(kCopyStartFailedPrefix + database_error_text(sqlite3_errcode(target), sqlite3_errmsg(target)),
                   ErrorKind::Database);
  }
  int step;
  do {
    step = sqlite3_backup_step(backup, 100);
    const int total = sqlite3_backup_pagecount(backup);
    progress.set_total(static_cast<uint64_t>(total));
    progress.advance(static_cast<uint64_t>(total - sqlite3_backup_remaining(backup)));
  } while (step == SQLITE_OK || step == SQLITE_BUSY || step == SQLITE_LOCKED);
  sqlite3_backup_finish(backup);
  if (step != SQLITE_DONE) {
    throw AppError(kCopyFailedPrefix + database_error_text(step, sqlite3_errmsg(target)), ErrorKind::Database);
  }
  snapshot.files = list_attachment_files(db.conn(), snapshot.attachments);
  std::vector<std::string> packed;
  for (const AttachmentFile& f : snapshot.files) packed.push_back(f.path.filename().string());
  snapshot.hold = std::make_unique<AttachmentRemovalHold>(app, snapshot.attachments, std::move(packed));
  return snapshot;
}

}  // namespace

std::string archive_path_for(const std::string& target_path) {
  fs::path path(trim_unicode_whitespace(target_path));
  if (!backup_files::has_zip_extension(path)) path.replace_extension(".zip");
  return path.string();
}

std::string archive_description(const std::string& created_at, uint64_t attachment_count) {
  return "{\"app\":\"varqesh\",\"archive_version\":1,\"created_at\":\"" + created_at +
         "\",\"attachment_count\":" + std::to_string(attachment_count) + "}";
}

void snapshot_database_to_file(AppHandle& app, const fs::path& path) {
  ProgressReporter progress(app, "backup");
  take_snapshot(app, path, path, progress);
}

void record_last_backup(AppHandle& app) {
  auto db = app.lock_db();
  store_setting(db.conn(), kLastBackupKey, local_time_text("%Y-%m-%d %H:%M:%S"));
}

BackupResult backup_database(AppHandle& app, const std::string& target_path) {
  const fs::path archive = archive_path_for(target_path);
  for (const fs::path& live : live_database_files()) {
    if (backup_files::same_file(archive, live))
      throw AppError("مسیر پشتیبان نمی‌تواند خود فایل دیتابیس باشد");
  }
  {
    auto db = app.lock_db();
    refuse_archive_in(archive, attachments_dir(app));
  }
  if (!may_write_in_place(archive)) {
    throw AppError(std::string("ایجاد فایل پشتیبان ناموفق بود: ") + kTargetNotWritableText);
  }
  const fs::path folder = archive.has_parent_path() ? archive.parent_path() : fs::path(".");
  if (archive.has_parent_path()) {
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
      fs::create_directories(folder, ec);
      if (ec) throw AppError("ایجاد پوشه مقصد ناموفق بود: " + system_error_text(ec.value()));
    }
  }
  ProgressReporter progress(app, "backup");
  progress.stage("snapshot");

  // The database copy and the archive being written, under names of their own in the target folder.
  const std::string stem = archive.stem().string();
  const std::string name = archive.filename().string();
  backup_files::remove_backup_leftovers(folder, name, resolve_database_path());
  TempFile snapshot_file([&] {
    try {
      std::vector<std::string> companions(std::begin(backup_files::kDatabaseCompanions),
                                          std::end(backup_files::kDatabaseCompanions));
      return backup_files::create_unique_file(folder, "." + stem + ".", backup_files::kSnapshotSuffix, companions);
    } catch (const AppError& e) {
      throw AppError(std::string(kCreateBackupFailedPrefix) + e.text());
    }
  }());
  const Snapshot snapshot = take_snapshot(app, archive, snapshot_file.path(), progress);

  TempFile partial([&] {
    try {
      return backup_files::create_unique_file(folder, "." + name + ".", backup_files::kPartialSuffix);
    } catch (const AppError& e) {
      throw AppError(std::string(kCreateBackupFailedPrefix) + e.text());
    }
  }());
  ::fchmod(partial.fd(), 0644);

  uint64_t attachment_count = 0;
  {
    ArchiveWriter writer(partial.fd(), progress);
    struct stat st;
    writer.add_file(snapshot_file.path(), kArchiveDatabaseEntry,
                    ::stat(snapshot_file.path().c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0, false);
    for (const AttachmentFile& f : snapshot.files) {
      writer.add_file(f.path, std::string(kArchiveAttachmentsFolder) + "/" + f.name, f.size, true);
    }
    writer.add_text(
        kArchiveInfoEntry,
        [&writer] { return archive_description(local_time_text("%Y-%m-%d %H:%M:%S"), writer.attachment_count()); },
        "نوشتن اطلاعات آرشیو ناموفق بود: ");
    progress.stage("archive", writer.total_bytes());
    writer.close("بستن فایل پشتیبان ناموفق بود: ");
    attachment_count = writer.attachment_count();
  }
  // On the disk first, then in place of whatever the target held.
  try {
    if (::fsync(partial.fd()) != 0) throw AppError(system_error_text(errno));
    if (::rename(partial.path().c_str(), archive.c_str()) != 0) throw AppError(system_error_text(errno));
  } catch (const AppError& e) {
    throw AppError(std::string("بستن فایل پشتیبان ناموفق بود: ") + e.text());
  }
  partial.release();
  try {
    backup_files::sync_path(folder);
  } catch (const AppError&) {
    // The archive is complete and in place; a folder that cannot be flushed changes nothing of that.
  }

  BackupResult result;
  result.path = path_as_text(archive);
  result.attachment_count = attachment_count;
  std::error_code ec;
  const auto size = fs::file_size(archive, ec);
  result.size_bytes = ec ? 0 : size;
  progress.stage("done", result.size_bytes);
  record_last_backup(app);
  return result;
}

}  // namespace varqesh
