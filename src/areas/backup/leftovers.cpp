// What backups and restores cut off by a kill leave behind, and its removal. A backup leaves its
// database copy (a whole copy of the book) and its partial archive beside its target; a restore
// leaves its folder half unpacked, or unpacked and never switched to. The next backup to the same
// archive removes that archive's leftovers; the start removes what the list of temporary files
// still names (wherever those backups wrote), those of every archive in the folders automatic
// backups go to, and every restore folder left unfinished.
//
// Each is told by its exact name, and by a lock its writer holds while it runs (flock): a running
// backup's files and a running restore's mark are never taken for leftovers. Nothing else in those
// folders is touched, and never the book in use, whatever its name.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "areas/backup/backup.h"
#include "areas/backup/backup_files.h"
#include "areas/settings/setting_keys.h"
#include "areas/settings/settings.h"
#include "db/location.h"
#include "util/files.h"
#include "util/text.h"

namespace varqesh {

namespace fs = std::filesystem;

namespace backup_files {

namespace {

// "." + stem + "." + six letters or digits + suffix, for a non-empty stem that `stem_ok` accepts.
bool is_leftover_name(const std::string& entry, const std::string& suffix,
                      const std::function<bool(const std::string&)>& stem_ok) {
  constexpr size_t kRandomPart = 6;
  if (entry.size() < 3 + kRandomPart + suffix.size() || entry[0] != '.') return false;
  const size_t dot = entry.size() - suffix.size() - kRandomPart - 1;
  if (entry[dot] != '.') return false;
  const std::string stem = entry.substr(1, dot - 1);
  return !stem.empty() && stem_ok(stem) && is_unique_file_name(entry, "." + stem + ".", suffix);
}

bool has_suffix(const std::string& s, std::string_view suffix) {
  return s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// "restored_" + the local time "%Y%m%d_%H%M%S", and "_2", "_3", ... when a restore of the same second
// came first.
bool is_restore_folder_name(const std::string& name) {
  const std::string prefix = kRestoreFolderPrefix;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string rest = name.substr(prefix.size());
  auto digits = [&](size_t from, size_t count) {
    if (from + count > rest.size()) return false;
    for (size_t i = from; i < from + count; ++i) {
      if (rest[i] < '0' || rest[i] > '9') return false;
    }
    return true;
  };
  if (rest.size() < 15 || !digits(0, 8) || rest[8] != '_' || !digits(9, 6)) return false;
  if (rest.size() == 15) return true;
  return rest[15] == '_' && rest.size() > 16 && digits(16, rest.size() - 16);
}

// Removes what a restore unpacked into `folder` (its database, with the files SQLite left beside it,
// and the files of its attachments folder), then its mark and the folder itself, once nothing else
// is left in it.
void remove_restore_folder(const fs::path& folder, const fs::path& mark) {
  const std::string database = kArchiveDatabaseEntry;
  ::unlink((folder / database).c_str());
  for (const char* companion : kDatabaseCompanions) ::unlink((folder / (database + companion)).c_str());
  const fs::path attachments = folder / kArchiveAttachmentsFolder;
  std::error_code ec;
  for (fs::directory_iterator it(attachments, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st;
    if (::lstat(it->path().c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(it->path().c_str());
  }
  ::rmdir(attachments.c_str());
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() != kRestoreIncompleteMark) return;  // something the restore did not make
  }
  ::unlink(mark.c_str());
  ::rmdir(folder.c_str());
}

}  // namespace

void remove_backup_leftovers(const fs::path& folder, const std::optional<std::string>& archive_name,
                             const fs::path& book) {
  const std::optional<std::string> stem =
      archive_name ? std::optional<std::string>(fs::path(*archive_name).stem().string()) : std::nullopt;
  auto is_snapshot = [&](const std::string& entry) {
    return is_leftover_name(entry, kSnapshotSuffix, [&](const std::string& s) { return !stem || s == *stem; });
  };
  auto is_partial = [&](const std::string& entry) {
    return is_leftover_name(entry, kPartialSuffix, [&](const std::string& s) {
      return archive_name ? s == *archive_name : has_zip_extension(s);
    });
  };
  remove_unheld_files(folder, [&](const std::string& entry) {
    return (is_snapshot(entry) || is_partial(entry)) && !same_file(folder / entry, book);
  });
  // A companion goes once its copy is gone: a running backup's copy is there, locked, for as long as
  // SQLite works beside it, and the book in use is never removed.
  remove_unheld_files(folder, [&](const std::string& entry) {
    for (const char* companion : kDatabaseCompanions) {
      if (!has_suffix(entry, companion)) continue;
      const std::string copy = entry.substr(0, entry.size() - std::string_view(companion).size());
      struct stat st;
      return is_snapshot(copy) && ::lstat((folder / copy).c_str(), &st) != 0 && errno == ENOENT;
    }
    return false;
  });
}

void remove_cut_off_restores(const fs::path& app_dir, const fs::path& book) {
  std::error_code ec;
  for (fs::directory_iterator it(app_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path folder = it->path();
    struct stat st;
    if (!is_restore_folder_name(folder.filename().string()) || ::lstat(folder.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode)) {
      continue;
    }
    const fs::path mark = folder / kRestoreIncompleteMark;
    const int fd = ::open(mark.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;  // a restore that ran to its end, or one of an earlier version
    struct stat own, named;
    // Still the mark that was locked, and held by no running restore: removed under the lock.
    if (::fstat(fd, &own) == 0 && S_ISREG(own.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(mark.c_str(), &named) == 0 && named.st_ino == own.st_ino && named.st_dev == own.st_dev) {
      if (same_file(book.parent_path(), folder)) {
        ::unlink(mark.c_str());  // cut off after the switch: the folder's book is the one in use
      } else {
        remove_restore_folder(folder, mark);
      }
    }
    ::close(fd);
  }
}

}  // namespace backup_files

void remove_cut_off_backups_and_restores(AppHandle& app) {
  const fs::path book = resolve_database_path();
  const fs::path app_dir = app_data_dir();
  // Automatic backups go to their chosen folder, or beside the book when none is chosen; the
  // application folder is where the first book lies, before any restore moved it.
  std::vector<fs::path> folders;
  auto add = [&](const fs::path& folder) {
    for (const fs::path& known : folders) {
      if (backup_files::same_file(known, folder)) return;
    }
    folders.push_back(folder);
  };
  add(book.has_parent_path() ? book.parent_path() : fs::path("."));
  add(app_dir);
  const std::string chosen = trim_unicode_whitespace(get_setting(app, kAutoBackupPathKey).value_or(""));
  if (!chosen.empty()) add(chosen);
  backup_files::remove_listed_temporary_files(app_dir, book);
  for (const fs::path& folder : folders) backup_files::remove_backup_leftovers(folder, std::nullopt, book);
  backup_files::remove_cut_off_restores(app_dir, book);
}

}  // namespace varqesh
