// Writing files in place through a temporary file and a rename, and the system's error texts.
#include "util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "util/error.h"

namespace varqesh {

std::string system_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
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

void write_file_atomically(const std::filesystem::path& link_or_target, std::string_view data) {
  const std::filesystem::path target = resolve_symlinks(link_or_target);
  struct stat existing;
  if (::lstat(target.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) throw AppError(system_error_text(EISDIR));
    if (!S_ISREG(existing.st_mode)) throw AppError(kNotRegularFileText);
  }
  std::random_device rd;
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  const std::filesystem::path temp =
      folder / ("." + target.filename().string() + ".tmp-" + std::to_string(rd()) + std::to_string(getpid()));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw AppError(system_error_text(errno));
  // A replaced file keeps its permission bits (a private 0600 file stays private).
  struct stat old_stat;
  if (::stat(target.c_str(), &old_stat) == 0) ::fchmod(fd, old_stat.st_mode & 07777);
  size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      throw AppError(system_error_text(err));
    }
    written += static_cast<size_t>(n);
  }
  const bool synced = ::fsync(fd) == 0;
  const int sync_err = errno;
  const bool closed = ::close(fd) == 0;
  if (!synced || !closed) {
    const int err = synced ? errno : sync_err;
    ::unlink(temp.c_str());
    throw AppError(system_error_text(err));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw AppError(system_error_text(err));
  }
}

}  // namespace varqesh
