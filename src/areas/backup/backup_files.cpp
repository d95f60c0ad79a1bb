// File helpers of the backup area.
#include "areas/backup/backup_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <mutex>
#include <random>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "db/location.h"
#include "util/error.h"
#include "util/files.h"

namespace varqesh::backup_files {

namespace fs = std::filesystem;

bool has_zip_extension(const fs::path& path) {
  // extension() keeps the dot, so "copy.ZIP" gives ".ZIP" with four characters. A file named just
  // ".zip" has no extension and is refused.
  const std::string ext = path.extension().string();
  if (ext.size() != 4 || ext[0] != '.') return false;
  // Shifts only A to Z ('Z' is 90, 'z' is 122), so the answer doesn't depend on the locale.
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  return lower(ext[1]) == 'z' && lower(ext[2]) == 'i' && lower(ext[3]) == 'p';
}

std::string local_time_text(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[64];
  // strftime gives 0 when the text doesn't fit the 64 bytes, and the result is then an empty
  // string.
  const size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

namespace {

// Six letters or digits from the system's random source, as mkstemp would draw them.
std::string random_part() {
  static constexpr char kCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device source;
  // sizeof counts the closing NUL: 62 characters make 63, so the highest index drawn is 61, the
  // '9'.
  std::uniform_int_distribution<size_t> pick(0, sizeof kCharacters - 2);
  std::string part(6, ' ');
  for (char& c : part) c = kCharacters[pick(source)];
  return part;
}

// ---- The list of temporary files ----
// Read and rewritten whole under one lock of this process (one program works on an application
// folder at a time).

std::mutex& list_mutex() {
  static std::mutex m;
  return m;
}

std::vector<std::string> read_list(const fs::path& list) {
  std::vector<std::string> paths;
  std::string text;
  try {
    text = read_whole_file(list);
  } catch (const AppError&) {
    return paths;  // none yet
  }
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\0', start);
    // For "/a", NUL, "/b" without its NUL, only "/a" is returned.
    if (end == std::string::npos) break;  // cut off while written: not a whole path
    if (end > start) paths.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

void write_list(const fs::path& list, const std::vector<std::string>& paths) {
  if (paths.empty()) {
    // A list that is already missing is the state wanted, so ENOENT is no failure.
    if (::unlink(list.c_str()) != 0 && errno != ENOENT) throw AppError(system_error_text(errno));
    return;
  }
  std::string text;
  for (const std::string& p : paths) text += p + '\0';
  write_file_atomically(list, text);
}

// Applies `change` to the list of the application folder, best effort.
template <typename F>
void change_list(F&& change) {
  try {
    const fs::path list = app_data_dir() / kTemporaryFilesList;
    // Held from the read to the write, or two threads could each write back a list without the
    // other's paths. The mutex isn't recursive, so `change` must not note or drop paths itself.
    std::lock_guard<std::mutex> lock(list_mutex());
    std::vector<std::string> paths = read_list(list);
    change(paths);
    write_list(list, paths);
  } catch (const std::exception& e) {
    std::cerr << "[Backup] the list of temporary files could not be written: " << e.what() << std::endl;
  }
}

// Removes `path` when it is a regular file that no running backup holds, under its lock. True when
// the path names no regular file afterwards.
bool remove_unheld_file(const fs::path& path) {
  struct stat st;
  // Any other error leaves it unknown whether the file is there, so the answer is false and the
  // caller keeps the path listed.
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISREG(st.st_mode)) return true;  // a link or a folder in its place: not ours, left alone
  // The name may have changed since lstat: O_NOFOLLOW refuses a link put there, and O_NONBLOCK
  // keeps a FIFO from hanging the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT;
  bool gone = false;
  struct stat own, now;
  // A lock that can't be had at once means a running backup holds the file. Because unlink goes by
  // name, the second lstat checks, once the lock is held, that the name still leads to the inode
  // that was opened and not to a newer file.
  if (::fstat(fd, &own) == 0 && S_ISREG(own.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::lstat(path.c_str(), &now) == 0 && now.st_ino == own.st_ino && now.st_dev == own.st_dev) {
    // Done before the close, which gives up the lock.
    gone = ::unlink(path.c_str()) == 0 || errno == ENOENT;
  }
  ::close(fd);
  return gone;
}

}  // namespace

LockedFile create_unique_file(const fs::path& folder, const std::string& prefix, const std::string& suffix,
                              const std::vector<std::string>& companions) {
  std::error_code ec;
  // The list may be read by a later run with another working directory, where a relative path
  // would name something else.
  const fs::path where = fs::absolute(folder, ec);
  if (ec) throw AppError(system_error_text(ec.value()));
  // A name that is taken, or a cleaner that catches the new file between its creation and the
  // lock: then another one is made.
  for (int attempt = 0; attempt < 8; ++attempt) {
    LockedFile file;
    file.path = where / (prefix + random_part() + suffix);
    file.listed.push_back(file.path);
    for (const std::string& companion : companions) file.listed.push_back(file.path.string() + companion);
    note_temporary_files(file.listed);
    // O_EXCL makes the creation itself the test for a taken name, even when a dangling link has
    // it.
    file.fd = ::open(file.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file.fd < 0) {
      // Saved first, since dropping the paths makes system calls that can change errno.
      const int err = errno;
      drop_temporary_files(file.listed);
      // Only a taken name is worth another draw; an error such as a missing folder would come back
      // on each attempt.
      if (err == EEXIST) continue;
      throw AppError(system_error_text(err));
    }
    // On success the descriptor goes to the caller, who must close it: LockedFile has no
    // destructor, and closing ends the lock.
    if (lock_new_file(file.fd, file.path)) return file;
    ::close(file.fd);
    drop_temporary_files(file.listed);
  }
  throw AppError(system_error_text(EAGAIN));
}

void note_temporary_files(const std::vector<fs::path>& paths) {
  change_list([&](std::vector<std::string>& list) {
    for (const fs::path& p : paths) list.push_back(p.string());
  });
}

void drop_temporary_files(const std::vector<fs::path>& paths) {
  if (paths.empty()) return;
  change_list([&](std::vector<std::string>& list) {
    for (const fs::path& p : paths) {
      // Erases one entry for each path given, so a path noted twice stays listed once after a
      // single drop.
      const auto at = std::find(list.begin(), list.end(), p.string());
      if (at != list.end()) list.erase(at);
    }
  });
}

void remove_listed_temporary_files(const fs::path& app_dir, const fs::path& book) {
  const fs::path list = app_dir / kTemporaryFilesList;
  // Held through the removals as well, so paths noted meanwhile by another thread aren't
  // overwritten by `kept`. For the same reason write_list is called directly below: change_list
  // would take this mutex again.
  std::lock_guard<std::mutex> lock(list_mutex());
  const std::vector<std::string> paths = read_list(list);
  const std::set<std::string> listed(paths.begin(), paths.end());
  // The file a listed companion goes with, when that is listed too.
  auto companion_of = [&](const std::string& path) -> std::optional<std::string> {
    for (const std::string_view companion : kDatabaseCompanions) {
      if (path.size() <= companion.size()) continue;
      const std::string file = path.substr(0, path.size() - companion.size());
      if (path.compare(file.size(), companion.size(), companion) == 0 && listed.count(file)) return file;
    }
    return std::nullopt;
  };
  auto is_book = [&](const std::string& path) {
    // Compares inodes where both exist, so the book is recognised under another spelling or
    // through a link too.
    if (same_file(path, book)) return true;
    for (const std::string_view companion : kDatabaseCompanions) {
      if (same_file(path, book.string() + std::string(companion))) return true;
    }
    return false;
  };
  std::vector<std::string> kept;
  // The files first, then the companions of those that are gone.
  for (const bool companions : {false, true}) {
    std::set<std::string> seen;
    for (const std::string& path : paths) {
      const std::optional<std::string> of = companion_of(path);
      // A path of the book is skipped without being kept, so it leaves the list while its file
      // stays.
      if (of.has_value() != companions || !seen.insert(path).second || is_book(path)) continue;
      struct stat st;
      const bool waits = of && ::lstat(of->c_str(), &st) == 0;  // beside a file still there
      // What couldn't be removed, for instance because a backup holds it, stays listed for another
      // try at a later start.
      if (waits || !remove_unheld_file(path)) kept.push_back(path);
    }
  }
  try {
    // If this fails, the old list remains. Its removed files do no harm: the next start finds
    // nothing at those paths and drops them.
    write_list(list, kept);
  } catch (const AppError& e) {
    std::cerr << "[Backup] the list of temporary files could not be written: " << e.text() << std::endl;
  }
}

bool is_unique_file_name(const std::string& name, const std::string& prefix, const std::string& suffix) {
  constexpr size_t kRandomPart = 6;
  // The length is compared first, which keeps the positions used after it inside the name. Prefix
  // ".a." and suffix ".part" need 3 + 6 + 5 = 14 characters.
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
    // mkdir fails on an existing name, so no other process can slip in between a check and the
    // creation. The names tried run from base through base_2 up to base_999.
    if (::mkdir(candidate.c_str(), 0755) == 0) return candidate;
    if (errno != EEXIST) throw AppError(system_error_text(errno));
  }
  throw AppError(system_error_text(EEXIST));
}

void sync_path(const fs::path& path) {
  // Read-only access is enough for fsync, and it is the only way a folder can be opened here.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw AppError(system_error_text(errno));
  const bool ok = ::fsync(fd) == 0;
  // Taken before close, which may overwrite it.
  const int err = errno;
  ::close(fd);
  if (!ok) throw AppError(system_error_text(err));
}

bool same_file(const fs::path& a, const fs::path& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) {
    // Inode numbers repeat across file systems, so the device must match too.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  std::error_code ec1, ec2;
  // weakly_canonical resolves the part that exists and keeps the rest, so a file not yet made can
  // be compared. If either path can't be resolved, the answer is false.
  const fs::path ca = fs::weakly_canonical(fs::absolute(a), ec1);
  const fs::path cb = fs::weakly_canonical(fs::absolute(b), ec2);
  return !ec1 && !ec2 && ca == cb;
}

}  // namespace varqesh::backup_files
