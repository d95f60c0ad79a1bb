// Writing files in place through a temporary file and a rename, and the system's error texts.
#include "util/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "util/error.h"

namespace varqesh {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTemporaryMark = ".varqesh-tmp-";
constexpr size_t kTemporaryTagLength = 16;  // lower-case hexadecimal digits

// The temporary file of a write to `name`: ".<name>.varqesh-tmp-" and 16 lower-case hex digits.
std::string temporary_name(const std::string& name, uint64_t tag) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "." + name + std::string(kTemporaryMark);
  for (size_t i = 0; i < kTemporaryTagLength; ++i) out += digits[(tag >> (4 * (kTemporaryTagLength - 1 - i))) & 0xF];
  return out;
}

bool is_temporary_name_of(std::string_view entry, const std::string& name) {
  const size_t stem = 1 + name.size() + kTemporaryMark.size();
  if (entry.size() != stem + kTemporaryTagLength || entry[0] != '.' || entry.substr(1, name.size()) != name ||
      entry.substr(1 + name.size(), kTemporaryMark.size()) != kTemporaryMark)
    return false;
  for (const char c : entry.substr(stem)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Creates and locks a new temporary file for a write to `name`. A cleaner may catch it between the
// creation and the lock; then the name no longer leads to it and another one is made.
std::pair<int, fs::path> create_temporary(const fs::path& folder, const std::string& name) {
  std::random_device rd;
  for (int attempt = 0;; ++attempt) {
    const uint64_t tag = (static_cast<uint64_t>(rd()) << 32) | rd();
    const fs::path temp = folder / temporary_name(name, tag);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST && attempt < 8) continue;
      throw AppError(system_error_text(errno));
    }
    if (lock_new_file(fd, temp)) return {fd, temp};
    ::close(fd);
    if (attempt >= 8) throw AppError(system_error_text(EAGAIN));
  }
}

// A write that failed: its temporary file goes, and the failure is reported with `err`'s text.
[[noreturn]] void abandon_temporary(int fd, const fs::path& temp, int err) {
  ::unlink(temp.c_str());
  ::close(fd);
  throw AppError(system_error_text(err));
}

}  // namespace

namespace {

// The user's sentence for the errors a file operation of this program can meet; the system's own
// wording follows it in brackets for whoever has to look further.
const char* persian_system_error(int err) {
  switch (err) {
    case EPERM:
      return "اجازه این کار داده نشد";
    case ENOENT:
      return "چنین فایل یا پوشه‌ای وجود ندارد";
    case EIO:
      return "خواندن یا نوشتن روی دیسک با خطا روبه‌رو شد";
    case ENXIO:
      return "این مسیر به دستگاهی در دسترس اشاره نمی‌کند";
    case EAGAIN:
      return "این منبع موقتاً در دسترس نیست؛ کمی بعد دوباره تلاش کنید";
    case ENOMEM:
      return "حافظه کافی نیست";
    case EACCES:
      return "اجازه دسترسی به این مسیر وجود ندارد";
    case EBUSY:
      return "این فایل یا پوشه در دست برنامه دیگری است";
    case EEXIST:
      return "فایلی با همین نام از قبل وجود دارد";
    case EXDEV:
      return "جابه‌جایی میان دو دیسک جدا ممکن نیست";
    case ENOTDIR:
      return "بخشی از این مسیر پوشه نیست";
    case EISDIR:
      return "این مسیر یک پوشه است، نه فایل";
    case EINVAL:
      return "این درخواست برای این مسیر معتبر نیست";
    case ENFILE:
    case EMFILE:
      return "فایل‌های باز بیش از حد مجاز است";
    case EFBIG:
      return "فایل بیش از اندازه مجاز بزرگ است";
    case ENOSPC:
      return "فضای دیسک پر است";
    case EROFS:
      return "این دیسک فقط‌خواندنی است";
    case ENAMETOOLONG:
      return "نام فایل یا مسیر بیش از حد بلند است";
    case ELOOP:
      return "پیوندهای این مسیر بی‌پایان به هم می‌رسند";
    case EILSEQ:
      return "نویسه‌های این متن درست نوشته نشده‌اند";
    case EDQUOT:
      return "سهمیه فضای دیسک شما پر شده است";
    default:
      return "سیستم عامل این کار را انجام نداد";
  }
}

}  // namespace

std::string system_error_text(int err) {
  return std::string(persian_system_error(err)) + " (" + std::strerror(err) + ", os error " + std::to_string(err) + ")";
}

bool lock_new_file(int fd, const std::filesystem::path& path) {
  struct stat own, named;
  return ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &own) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         own.st_ino == named.st_ino && own.st_dev == named.st_dev;
}

void remove_unheld_files(const std::filesystem::path& folder,
                         const std::function<bool(const std::string&)>& is_leftover) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (!is_leftover(entry)) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;  // a link, or gone already
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Still the file that was locked: remove it under the lock.
      struct stat now;
      if (::lstat(it->path().c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev)
        ::unlink(it->path().c_str());
    }
    ::close(fd);
  }
}

std::filesystem::path resolve_symlinks(std::filesystem::path path) {
  namespace fs = std::filesystem;
  // The system's own limit of links in one lookup.
  for (int links = 0; links < 40; ++links) {
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() != fs::file_type::symlink) return path;
    const fs::path next = fs::read_symlink(path, ec);
    if (ec) throw AppError(system_error_text(ec.value()));
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  throw AppError(system_error_text(ELOOP));
}

bool may_write_in_place(const std::filesystem::path& target) {
  // The effective user's own rights, root's included, as an opening for writing would meet them.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0) return true;
  return !(errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY);
}

bool path_lies_in(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // the empty last element of a folder written with a trailing "/"
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

void write_file_atomically(const std::filesystem::path& link_or_target, std::string_view data) {
  const std::filesystem::path target = resolve_symlinks(link_or_target);
  struct stat existing;
  if (::lstat(target.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) throw AppError(system_error_text(EISDIR));
    if (!S_ISREG(existing.st_mode)) throw AppError(kNotRegularFileText);
    if (!may_write_in_place(target)) throw AppError(kTargetNotWritableText);
  }
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  const std::string name = target.filename().string();
  remove_unheld_files(folder, [&name](const std::string& entry) { return is_temporary_name_of(entry, name); });
  const auto [fd, temp] = create_temporary(folder, name);
  // A replaced file keeps its permission bits (a private 0600 file stays private).
  struct stat old_stat;
  if (::stat(target.c_str(), &old_stat) == 0) ::fchmod(fd, old_stat.st_mode & 07777);
  // The descriptor, and with it the lock, is held until the rename is done.
  size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon_temporary(fd, temp, errno);
    }
    written += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) abandon_temporary(fd, temp, errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) abandon_temporary(fd, temp, errno);
  if (::close(fd) != 0) throw AppError(system_error_text(errno));
}

std::string read_whole_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw AppError(system_error_text(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    throw AppError(system_error_text(err));
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw AppError(kNotRegularFileText);
  }
  std::string content;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;  // EISDIR for a folder
      ::close(fd);
      throw AppError(system_error_text(err));
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

}  // namespace varqesh
