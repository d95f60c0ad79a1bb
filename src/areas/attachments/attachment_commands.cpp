// The attachment commands: each resolves what it needs (the type, the folder, the file work)
// and runs one storage operation. The folder is resolved under the same hold of the book's lock as
// the rows it goes with, since a restore switches the book and its folder together under that lock.
// add_attachment copies the file before it takes the lock, so a long copy never holds other
// commands, and checks under the lock that the copy lies beside the book its row goes to.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "app/services.h"
#include "areas/attachments/attachments.h"
#include "db/location.h"
#include "db/sqlite.h"
#include "util/error.h"
#include "util/files.h"
#include "util/text.h"
#include "util/utf8.h"

namespace varqesh {

namespace {

namespace fs = std::filesystem;

std::string path_text(const fs::path& p) { return replace_invalid_utf8(p.string(), Utf8Replacement::EachStretch); }

// A source that is, through any link, a file of the program's own folder: the book, its keys, the
// stored copies.
bool is_in_app_folder(const fs::path& canonical_source) {
  std::error_code ec;
  const fs::path app = fs::weakly_canonical(app_data_dir(), ec);
  return !ec && path_lies_in(canonical_source, app);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, giving the error number of a failed close (a write the kernel could not finish).
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

[[noreturn]] void copy_failed(int err) {
  throw AppError(std::string(kAttachmentCopyFailedPrefix) + system_error_text(err));
}

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The copy loop: the kernel's copy while it works, else read and write through a small buffer. Never
// asks for more than one byte past the limit, so an oversized source is refused after at most that.
int64_t copy_bounded(int in, int out, int64_t limit) {
  constexpr int64_t kChunk = 1 << 20;
  std::vector<char> buffer;
  bool kernel_copy = true;
  int64_t total = 0;
  for (;;) {
    const size_t want = static_cast<size_t>(std::min(kChunk, limit + 1 - total));
    ssize_t n;
    if (kernel_copy) {
      n = ::copy_file_range(in, nullptr, out, nullptr, want, 0);
      // Across file systems, or from files the kernel cannot copy (procfs reports an early end), the
      // plain read takes over from where the kernel stopped.
      if (n == 0 ||
          (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM))) {
        kernel_copy = false;
        continue;
      }
    } else {
      if (buffer.empty()) buffer.resize(64 * 1024);
      n = ::read(in, buffer.data(), std::min(want, buffer.size()));
      if (n > 0 && !write_all(out, buffer.data(), static_cast<size_t>(n))) copy_failed(errno);
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      copy_failed(errno);
    }
    if (n == 0) return total;
    total += n;
    if (total > limit) throw AppError(kAttachmentTooLargeText);
  }
}

}  // namespace

int64_t copy_attachment_source(const fs::path& source, const fs::path& target, int64_t limit) {
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) copy_failed(errno);
  Fd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (out.get() < 0) copy_failed(errno);
  try {
    // A copy is data, never a program, whatever the source's bits or the process's umask.
    if (::fchmod(out.get(), 0644) != 0) copy_failed(errno);
    const int64_t copied = copy_bounded(in.get(), out.get(), limit);
    if (const int err = out.close(); err != 0) copy_failed(err);
    return copied;
  } catch (...) {
    std::error_code ec;
    fs::remove(target, ec);
    throw;
  }
}

Attachment add_attachment(AppHandle& app, const std::string& entity_type, int64_t entity_id,
                          const std::string& source_path, const std::optional<std::string>& description) {
  const std::string type = validate_attachment_entity_type(entity_type);
  const fs::path source = trim_unicode_whitespace(source_path);
  std::error_code ec;
  if (source.empty() || !fs::is_regular_file(source, ec)) throw AppError(kAttachmentSourceMissingText);
  const fs::path canonical = fs::canonical(source, ec);
  if (ec) throw AppError(std::string(kAttachmentReadFailedPrefix) + system_error_text(ec.value()));
  if (is_in_app_folder(canonical)) throw AppError(kAttachmentFromAppFolderText);
  const auto size = fs::file_size(canonical, ec);
  if (ec) throw AppError(std::string(kAttachmentReadFailedPrefix) + system_error_text(ec.value()));
  if (size > static_cast<uintmax_t>(kAttachmentSizeLimit)) throw AppError(kAttachmentTooLargeText);

  const std::string source_name = source.has_filename() ? path_text(source.filename()) : "attachment";
  const std::optional<std::string> extension = file_name_extension(source_name);
  const std::string stored_name = new_stored_name(extension);
  NewAttachment row;
  row.entity_type = type;
  row.entity_id = entity_id;
  row.file_name = sanitize_file_name(source_name);
  row.stored_name = stored_name;
  row.mime_type = extension ? mime_type_for_extension(*extension) : std::nullopt;
  row.description = normalize_optional_text(description);

  // The long copy, without the lock, beside the book in use now. The size is that of the copy as
  // made: the limit held for these very bytes.
  const fs::path copied_into = attachments_dir(app);
  row.size_bytes = copy_attachment_source(canonical, copied_into / stored_name, kAttachmentSizeLimit);
  auto db = app.lock_db();
  fs::path dir = copied_into;
  try {
    dir = attachments_dir(app);
    if (dir != copied_into || !fs::is_regular_file(dir / stored_name, ec)) {
      // A restore switched books during the copy, or clearing all data took the new copy: it is made
      // again, under the lock, beside the book the row goes to.
      fs::remove(copied_into / stored_name, ec);
      row.size_bytes = copy_attachment_source(canonical, dir / stored_name, kAttachmentSizeLimit);
    }
    return insert_attachment(db.conn(), row, dir);
  } catch (...) {
    fs::remove(copied_into / stored_name, ec);
    fs::remove(dir / stored_name, ec);
    throw;
  }
}

std::vector<Attachment> get_attachments(AppHandle& app, const std::string& entity_type, int64_t entity_id) {
  const std::string type = validate_attachment_entity_type(entity_type);
  auto db = app.lock_db();
  return list_entity_attachments(db.conn(), attachments_dir(app), type, entity_id);
}

Json get_attachment_counts(AppHandle& app, const std::string& entity_type) {
  const std::string type = validate_attachment_entity_type(entity_type);
  std::map<int64_t, int64_t> counts;
  {
    auto db = app.lock_db();
    counts = count_attachments_by_entity(db.conn(), type);
  }
  Json out = Json::object();
  for (const auto& [owner, count] : counts) out[std::to_string(owner)] = count;
  return out;
}

void delete_attachment(AppHandle& app, int64_t id) {
  auto db = app.lock_db();
  const fs::path dir = attachments_dir(app);
  Connection& conn = db.conn();
  std::string name;
  {
    Transaction tx(conn);
    try {
      name = conn.query_row("SELECT stored_name FROM attachments WHERE id = ?1", {id}, first_text);
    } catch (const AppError& e) {
      if (e.kind() == ErrorKind::NoRows) throw AppError(kAttachmentNotFoundText);
      throw;
    }
    conn.execute("DELETE FROM attachments WHERE id = ?1", {id});
    note_attachment_removals(conn, {name});
    tx.commit();
  }
  remove_unnamed_files(conn, dir, {name});
}

void reassign_attachments(AppHandle& app, const std::string& entity_type, int64_t from_entity_id,
                          int64_t to_entity_id) {
  const std::string type = validate_attachment_entity_type(entity_type);
  auto db = app.lock_db();
  db.conn().execute("UPDATE attachments SET entity_id = ?1 WHERE entity_type = ?2 AND entity_id = ?3",
                    {to_entity_id, type, from_entity_id});
}

void open_attachment(AppHandle& app, int64_t id) {
  fs::path dir;
  std::string name;
  {
    auto db = app.lock_db();
    dir = attachments_dir(app);
    name = attachment_stored_name(db.conn(), id);
  }
  if (!is_plain_file_name(name)) throw AppError(kAttachmentFileMissingText);
  const fs::path file = fs::absolute(dir / name);
  if (!entry_exists(file)) throw AppError(kAttachmentFileMissingText);
  Services* services = app.services();
  if (services == nullptr) throw AppError(std::string(kAttachmentOpenFailedPrefix) + "no file opener is available");
  try {
    services->open_path(file);
  } catch (const std::exception& e) {
    throw AppError(std::string(kAttachmentOpenFailedPrefix) + e.what());
  }
}

std::string get_attachments_dir(AppHandle& app) { return path_text(attachments_dir(app)); }

}  // namespace varqesh
