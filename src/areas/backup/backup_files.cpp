// File helpers of the backup area.
#include "areas/backup/backup_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <vector>

#include "util/error.h"
#include "util/files.h"

namespace varqesh::backup_files {

namespace fs = std::filesystem;

bool has_zip_extension(const fs::path& path) {
  const std::string ext = path.extension().string();
  if (ext.size() != 4 || ext[0] != '.') return false;
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  return lower(ext[1]) == 'z' && lower(ext[2]) == 'i' && lower(ext[3]) == 'p';
}

std::string local_time_text(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[64];
  const size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

LockedFile create_unique_file(const fs::path& folder, const std::string& prefix, const std::string& suffix) {
  const std::string pattern = (folder / (prefix + "XXXXXX" + suffix)).string();
  // A cleaner may catch the new file between its creation and the lock; then another one is made.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = ::mkostemps(buf.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) throw AppError(system_error_text(errno));
    if (lock_new_file(fd, buf.data())) return {fd, fs::path(buf.data())};
    ::close(fd);
  }
  throw AppError(system_error_text(EAGAIN));
}

bool is_unique_file_name(const std::string& name, const std::string& prefix, const std::string& suffix) {
  constexpr size_t kRandomPart = 6;
  if (name.size() != prefix.size() + kRandomPart + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(prefix.size() + kRandomPart, suffix.size(), suffix) != 0)
    return false;
  for (size_t i = prefix.size(); i < prefix.size() + kRandomPart; ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

fs::path create_unique_folder(const fs::path& base) {
  for (int n = 1; n < 1000; ++n) {
    const fs::path candidate = n == 1 ? base : fs::path(base.string() + "_" + std::to_string(n));
    if (::mkdir(candidate.c_str(), 0755) == 0) return candidate;
    if (errno != EEXIST) throw AppError(system_error_text(errno));
  }
  throw AppError(system_error_text(EEXIST));
}

void sync_path(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw AppError(system_error_text(errno));
  const bool ok = ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  if (!ok) throw AppError(system_error_text(err));
}

bool same_file(const fs::path& a, const fs::path& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) {
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  std::error_code ec1, ec2;
  const fs::path ca = fs::weakly_canonical(fs::absolute(a), ec1);
  const fs::path cb = fs::weakly_canonical(fs::absolute(b), ec2);
  return !ec1 && !ec2 && ca == cb;
}

}  // namespace varqesh::backup_files
