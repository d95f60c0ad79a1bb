// File helpers of the backup area: the local time as text, new files and folders that this run
// creates itself (never an existing one), and making what was written durable.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varqesh::backup_files {

// True when the path's extension is "zip" in any ASCII letter case.
bool has_zip_extension(const std::filesystem::path& path);

// The local time now, formatted by strftime.
std::string local_time_text(const char* format);

// The files SQLite may leave beside a database copy when its work is cut off: the rollback journal
// while the copy is written, the write-ahead log and its index once the copy (of a book in that
// mode) is complete and until its connection closes.
inline constexpr const char* kDatabaseCompanions[] = {"-journal", "-wal", "-shm"};

// A file this run created, open and locked (flock) through `fd`, and the paths noted for it in the
// list of temporary files (below).
struct LockedFile {
  int fd = -1;
  std::filesystem::path path;
  std::vector<std::filesystem::path> listed;
};

// Creates a new empty file in `folder` named prefix + six random letters or digits + suffix,
// exclusively (mode 0600), and keeps it locked through the descriptor given back, so that a cleaner
// of leftovers (remove_unheld_files) leaves it alone. Its absolute path, with each of `companions`
// appended to it (the files a program working on it may leave beside it), is noted in the list of
// temporary files before the file is made; the caller drops it once the file is renamed or removed.
// Throws AppError with the system's text.
LockedFile create_unique_file(const std::filesystem::path& folder, const std::string& prefix, const std::string& suffix,
                              const std::vector<std::string>& companions = {});

// The list of the temporary files that backups are making, in the application folder: each path is
// noted before its file is made and dropped once the file is renamed or removed, so that the start
// removes what a backup cut off left wherever it was writing, a folder of the user's choosing
// included. Paths one after another, each ended by a NUL (no path holds one); a path noted twice is
// listed twice. Best effort: a list that cannot be written leaves the file unlisted (the next backup
// to the same archive still removes it), with a line on standard error.
inline constexpr const char* kTemporaryFilesList = "backup-temporary-files";
void note_temporary_files(const std::vector<std::filesystem::path>& paths);
void drop_temporary_files(const std::vector<std::filesystem::path>& paths);

// At start: removes what the list in `app_dir` still names, exactly those paths: each a regular file
// (never a link, a folder or anything else) that no running backup holds locked, a companion only
// once the file it goes with is gone, and never `book` (the book in use) or its companions. A path
// that names nothing afterwards, or only what is never removed, leaves the list; the list goes once
// it is empty.
void remove_listed_temporary_files(const std::filesystem::path& app_dir, const std::filesystem::path& book);

// Whether a name is exactly of the form create_unique_file gives: prefix, six ASCII letters or
// digits, suffix.
bool is_unique_file_name(const std::string& name, const std::string& prefix, const std::string& suffix);

// Creates the folder `base`, or base_2, base_3, ... when that name is taken, exclusively: the folder
// given back was made by this call. Throws AppError with the system's text.
std::filesystem::path create_unique_folder(const std::filesystem::path& base);

// Flushes a file's (or a folder's) content to the disk. Throws AppError with the system's text.
void sync_path(const std::filesystem::path& path);

// True when both paths name the same file: the same inode once both exist, else the same path once
// made absolute and free of "." and "..".
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// The temporary files of a backup to the archive <stem>.zip beside it: its database copy
// ".<stem>.XXXXXX.tmp.db" and its partial archive ".<stem>.zip.XXXXXX.part" (six random letters or
// digits in place of the X's).
inline constexpr const char* kSnapshotSuffix = ".tmp.db";
inline constexpr const char* kPartialSuffix = ".part";

// Removes from `folder` what backups cut off (the program killed, the machine lost) left there:
// database copies with the files SQLite keeps beside them ("-journal", "-wal", "-shm") and partial
// archives, of the archive named `archive_name` or, with none, of any archive (a name with the .zip
// extension). Only regular files of exactly those names that no running backup holds (each keeps
// its files locked); never `book` (the book in use, whatever its name) and nothing else.
void remove_backup_leftovers(const std::filesystem::path& folder, const std::optional<std::string>& archive_name,
                             const std::filesystem::path& book);

// Removes from the application folder `app_dir` the restore folders that restores cut off left: a
// folder named as a restore names its folders whose mark (kRestoreIncompleteMark) no running restore
// holds, with the database and attachments unpacked into it. A mark beside `book` (the book in use)
// tells of a restore cut off after its switch: only the mark goes. Anything else in such a folder
// stays, and so does the folder with it.
void remove_cut_off_restores(const std::filesystem::path& app_dir, const std::filesystem::path& book);

}  // namespace varqesh::backup_files
