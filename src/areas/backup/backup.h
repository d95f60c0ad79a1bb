// The book's backups: one zip archive holding a consistent copy of the live database, every file of
// the attachments folder and a short description; and the restore, which switches the program to
// such an archive (unpacked into a new folder of its own) or to a database file where it lies.
//
// Nothing is ever half-done where it matters. A backup is written under a unique temporary name in
// the target folder and renamed into place only when complete, so a failed backup leaves an
// earlier archive at that path as it was; the live database and its -wal, -shm and -journal files
// are never a target. A restore reads the archive's whole listing before it writes anything and
// refuses an archive with an unsafe entry (an absolute name, "..", a backslash, a drive letter, a
// symbolic link, a duplicate) or with more to unpack than the limits or the disk allow; it unpacks
// into a folder it creates itself (never an existing one), opens, integrity-checks and migrates the
// unpacked book by its path, and only then writes the pointer file and swaps the connection. Until
// that moment the current book stays in use and nothing outside the new folder has changed; a
// restore that fails removes the folder it made.
//
// Both report how far they are to the page as events named kBackupProgressEvent (see progress.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "db/record_fields.h"
#include "util/json.h"

namespace varqesh {

class AppHandle;

// ---- Backup ---------------------------------------------------------------------------------------

// The answer of backup_database. JSON keys camelCase, in this order.
struct BackupResult {
  std::string path;               // the archive as written: trimmed, with the .zip extension
  uint64_t attachment_count = 0;  // attachment entries in the archive
  uint64_t size_bytes = 0;        // the finished archive's size; 0 when it cannot be read
  Json to_json() const;
  static constexpr const char* ts_name = "BackupResult";
  static const RecordTable<BackupResult>& table();
};

inline constexpr const char* kArchiveDatabaseEntry = "database.db";
inline constexpr const char* kArchiveAttachmentsFolder = "attachments";
inline constexpr const char* kArchiveInfoEntry = "backup-info.json";

// The target path trimmed, with ".zip" in place of any other extension (appended when there is
// none; an extension "zip" in any letter case stays as it is).
std::string archive_path_for(const std::string& target_path);

// The archive description: one line of JSON, keys app, archive_version, created_at, attachment_count.
std::string archive_description(const std::string& created_at, uint64_t attachment_count);

// Under the book's lock: checkpoints the write-ahead log into the file and copies the live database
// into the new file `path` (which must not exist yet) through SQLite's online backup, 100 pages a
// step. Fails with the failing step ("آماده‌سازی دیتابیس برای پشتیبان‌گیری انجام نشد: ", "ایجاد فایل
// پشتیبان ناموفق بود: ", "آغاز رونوشت‌برداری از دیتابیس انجام نشد: " or "رونوشت‌برداری از دیتابیس
// انجام نشد: ") and the database's text.
void snapshot_database_to_file(AppHandle& app, const std::filesystem::path& path);

// Stores the local time ("%Y-%m-%d %H:%M:%S") under last_backup.
void record_last_backup(AppHandle& app);

// Writes the archive for the target path and answers what was written; then records last_backup
// (whose failure fails the command though the archive is complete). The database copy and the
// archive being written carry unique temporary names in the target folder, stay locked while the
// call runs and never outlive it; the archive replaces an earlier file at its path only once it is
// complete. Before it begins, the temporary files that earlier backups to the same archive left when
// they were cut off go, unless a running backup holds them; nothing else in the folder is touched.
// The archive packs the attachment files that its database copy's rows name, listed with the copy.
// Refused before anything is written: the live database or its companions as the target ("مسیر
// پشتیبان نمی‌تواند خود فایل دیتابیس باشد"), a target in the attachments folder or below it ("مسیر
// پشتیبان نمی‌تواند داخل پوشه مدارک باشد"), and an earlier file at the target that the user may not
// write ("ایجاد فایل پشتیبان ناموفق بود: " + kTargetNotWritableText).
BackupResult backup_database(AppHandle& app, const std::string& target_path);

// At start: removes what backups and restores cut off by a kill left: the temporary files the list
// of the application folder still names, wherever they lie (a manual backup's folder of the user's
// choosing among them), what lies in the folders automatic backups go to (the chosen folder, the
// book's own, and the application folder where the first book lies), and the restore folders of the
// application folder (leftovers.cpp). Only exact names, nothing another run holds, never the book
// in use.
void remove_cut_off_backups_and_restores(AppHandle& app);

// ---- Restore --------------------------------------------------------------------------------------

// What a restore from an archive may unpack, at most. The disk's free space (less kRestoreDiskReserve)
// bounds it further.
struct RestoreLimits {
  uint64_t database_bytes = 16ull << 30;     // the database entry
  uint64_t attachment_bytes = 256ull << 20;  // one attachment entry (the program stores at most 20 MiB)
  uint64_t total_bytes = 64ull << 30;        // everything unpacked
  uint64_t entries = 1'000'000;              // entries in the archive's listing
};

inline constexpr uint64_t kRestoreDiskReserve = 64ull << 20;

inline constexpr const char* kRestoreFolderPrefix = "restored_";

// The mark of a restore folder still being made: created (and held locked) first, removed once the
// program has switched to the folder's book.
inline constexpr const char* kRestoreIncompleteMark = ".restore-incomplete";

// The texts of the restore's refusals.
inline constexpr const char* kBackupNotFoundText = "فایل پشتیبان یافت نشد";
inline constexpr const char* kArchiveWithoutDatabaseText = "فایل دیتابیس در آرشیو پشتیبان پیدا نشد";
inline constexpr const char* kArchiveInvalidPrefix = "فایل پشتیبان معتبر نیست: ";
// A chosen file, or the database an archive holds, that does not even begin as a database does.
inline constexpr const char* kNotABackupText = "این فایل پشتیبان ورقش نیست";

// Whether a restore accepts an entry of this name: a relative name of non-empty parts separated by
// "/" (a folder entry ends in one), none of them "." or "..", without a backslash, a colon (drive
// letters, alternate streams), a NUL or another control character. The backup leaves out any file
// whose name fails it, so every archive it writes can be restored.
bool is_safe_entry_name(const std::string& name);

// Where an archive was unpacked: the new folder, and the database inside it.
struct UnpackedArchive {
  std::filesystem::path folder;
  std::filesystem::path database;
};

// Checks the whole archive, then unpacks "database.db" and the files directly under "attachments/"
// into a new folder "restored_<local time %Y%m%d_%H%M%S>" of the application folder (a suffix _2,
// _3, ... when that name is taken), created by this call. Other entries are skipped. On failure the
// folder, if made, is removed again and nothing else has changed. The folder carries its mark
// (kRestoreIncompleteMark) while it is unpacked; restore_database keeps it until the switch.
UnpackedArchive restore_database_from_zip(AppHandle& app, const std::string& archive_path,
                                          const RestoreLimits& limits = {});

// The same, reporting its stages to the page as the restore's "check" and "extract".
class ProgressReporter;
UnpackedArchive restore_database_from_zip(AppHandle& app, const std::string& archive_path, const RestoreLimits& limits,
                                          ProgressReporter& progress);

// Switches the program to the archive (a .zip in any letter case, unpacked as above) or to the
// database file at the trimmed path where it lies. The new book is opened, integrity-checked and
// migrated first; then the pointer file is rewritten, then the connection is swapped. A failure at
// any point leaves the current book in use and the pointer file as it was. A file (or an archive's
// database) that does not begin as a database is refused with kNotABackupText alone. A book
// unpacked from an archive whose description gives its time records that time as its last_backup:
// its copy was taken before that backup recorded itself, so it still names the backup before.
// Restores run one at a time, so that the pointer file and the connection always name the same book.
void restore_database(AppHandle& app, const std::string& source_path);

// The same with other limits for the archive (tests).
void restore_database(AppHandle& app, const std::string& source_path, const RestoreLimits& limits);

// What an archive's description says of it, for the question before a restore. JSON keys camelCase,
// in this order; a value the description does not hold as the backup writes it is null.
struct ArchiveInfo {
  std::optional<std::string> created_at;     // the local time of the backup, "%Y-%m-%d %H:%M:%S"
  std::optional<uint64_t> attachment_count;  // the attachment entries it says it holds
  Json to_json() const;
  static constexpr const char* ts_name = "ArchiveInfo";
  static const RecordTable<ArchiveInfo>& table();
};

// The description of the archive at the trimmed path (a .zip in any letter case), read without
// unpacking anything; nothing for a database file, a file that cannot be opened, an archive without
// a description or one whose description is longer than a few kilobytes or says neither value.
// Fails with kNotABackupText for a file that a restore would refuse as no backup at all: a .zip
// that is no zip archive, or holds no "database.db" that begins as a database does; any other file
// that does not begin as a database does.
std::optional<ArchiveInfo> read_archive_description(const std::string& source_path);

}  // namespace varqesh
