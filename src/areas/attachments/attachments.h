// The attachments of records: copies of the user's receipts and invoices kept in the folder
// "attachments" beside the book, each recorded as a row of `attachments` that names its owner (an
// expense or an income; a negative id while the record is not saved yet) and the copy's stored name.
//
// Two layers. The storage operations work on rows and files: they are what the expenses' and
// incomes' delete and the start-up routine call. The command functions are the area's commands, each
// a plain function of its typed parameters, run alike by the desktop dispatcher and the LAN channel;
// they resolve the folder and do the file work around the storage operations.
//
// A stored name is used for a file operation only when it is one plain file name, checked on every
// use, so a row with "../x" or "/etc/passwd" never reaches outside the folder; and a copy is removed
// only once no row names it any more. The removal of a copy is noted in the book (the table
// `attachment_removals`) in the transaction that deletes its row, and forgotten once the copy is
// gone: a removal that a running backup holds up, or that a kill cuts off, is carried out when the
// backup ends or at the next start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/attachments/attachment_records.h"
#include "util/json.h"

namespace varqesh {

class AppHandle;
class Connection;
class Row;

inline constexpr int64_t kAttachmentSizeLimit = 20 * 1024 * 1024;  // bytes, inclusive

inline constexpr const char* kAttachmentNotFoundText = "پیوست یافت نشد";
inline constexpr const char* kAttachmentSourceMissingText = "فایل انتخاب‌شده پیدا نشد";
inline constexpr const char* kAttachmentTooLargeText = "حجم فایل پیوست نباید بیشتر از ۲۰ مگابایت باشد";
inline constexpr const char* kAttachmentFileMissingText = "فایل پیوست روی دیسک پیدا نشد";
inline constexpr const char* kAttachmentFromAppFolderText =
    "فایل‌های پوشه برنامه قابل پیوست نیستند";
inline constexpr std::string_view kAttachmentReadFailedPrefix = "خواندن فایل ناموفق بود: ";
inline constexpr std::string_view kAttachmentCopyFailedPrefix = "کپی فایل پیوست ناموفق بود: ";
inline constexpr std::string_view kAttachmentOpenFailedPrefix = "باز کردن فایل ناموفق بود: ";
// The refusal of add_attachment over the LAN: the source path it names is a path of the client's PC.
inline constexpr const char* kLanAttachmentFromPathText =
    "افزودن پیوست از راه شبکه ممکن نیست؛ پیوست را روی رایانه سرور اضافه کنید";

// ---- Names and types ----------------------------------------------------------------------------

// "expense" or "income": the text trimmed and in lower case. Anything else fails with "نوع پیوست
// نامعتبر است: " followed by the argument exactly as passed.
std::string validate_attachment_entity_type(const std::string& entity_type);

// Each of \ / : * ? " < > | becomes "_", then white space and then dots are trimmed from both ends;
// "attachment" when nothing is left. Never empty.
std::string sanitize_file_name(const std::string& name);

// The media type of one of the twelve extensions the attachment dialog offers, in any letter case;
// none for any other extension.
std::optional<std::string> mime_type_for_extension(const std::string& extension);

// The part of a file name after its last "."; none when there is no ".", or the only one is the
// first character; empty for a name ending in ".".
std::optional<std::string> file_name_extension(const std::string& file_name);

// A new stored name: a random version-4 UUID, lower-case and hyphenated, then "." and the cleaned
// extension when the extension is not empty.
std::string new_stored_name(const std::optional<std::string>& extension);

// True for a name of the form new_stored_name makes: a version-4 UUID, lower-case and hyphenated,
// alone or followed by "." and an extension as cleaning leaves it (not empty, no further ".", none
// of the characters cleaning replaces, no blank or dot at either end). A user's own file seldom
// looks like this, so a file of this form in the folder is taken as one of the program's copies.
bool is_generated_stored_name(const std::string& name);

// True for one plain file name: not empty, no "/" or "\" or NUL, not "." or "..", not absolute.
bool is_plain_file_name(const std::string& name);

// ---- Storage operations -------------------------------------------------------------------------

// The folder "attachments" beside the database file, created with its ancestors when nothing of that
// name exists (an existing entry is used as found). Throws AppError "مسیر دیتابیس قابل تشخیص نیست"
// when the database path has no parent folder, or "ساخت پوشه پیوست‌ها ناموفق بود: " + the file
// system's text when it cannot be created.
std::filesystem::path attachments_dir(AppHandle& app);

// Inserts the row on the caller's locked connection and gives it read back by its new id.
Attachment insert_attachment(Connection& conn, const NewAttachment& attachment, const std::filesystem::path& dir);

// The stored name of one row, on the caller's locked connection; any failure, a missing row
// included, is "پیوست یافت نشد".
std::string attachment_stored_name(Connection& conn, int64_t id);

// On the caller's locked connection: one owner's attachments in id order, and the number of
// attachments of every owner of a type that has any (temporary owners included).
std::vector<Attachment> list_entity_attachments(Connection& conn, const std::filesystem::path& dir,
                                                const std::string& entity_type, int64_t entity_id);
std::map<int64_t, int64_t> count_attachments_by_entity(Connection& conn, const std::string& entity_type);

// Deletes the rows of one owner's attachments on the caller's connection, inside the caller's
// transaction, notes the removal of their copies (note_attachment_removals) and gives their stored
// names in id order, for remove_unnamed_files once that transaction has committed. Fails with the
// database's text.
std::vector<std::string> delete_owner_attachment_rows(Connection& conn, const std::string& entity_type,
                                                      int64_t entity_id);

// Notes, on the caller's connection and inside the transaction that deletes their rows, the removal
// of the copies `stored_names` (each plain name once). Fails with the database's text.
void note_attachment_removals(Connection& conn, const std::vector<std::string>& stored_names);

// On the caller's locked connection, after the rows that named them are gone: removes from `dir`
// each copy that no row names any more (through remove_attachment_copy), and forgets the noted
// removal of each copy that is gone or that a row names. A name that is not a plain file name is
// refused with a line on standard error and left alone (its note, if any, forgotten); a copy some
// row still names, or whose check fails, is kept; a file that cannot be removed stays behind,
// silently, and its removal stays noted (a failure to forget one is silent too: the start tries
// again).
void remove_unnamed_files(Connection& conn, const std::filesystem::path& dir,
                          const std::vector<std::string>& stored_names);

// Under the book's lock: remove_unnamed_files over every removal the book in use has noted, in its
// attachments folder. Run by the start-up routine and when a backup's hold ends. Throws AppError
// with the database's text when the noted removals cannot be read.
void remove_waiting_attachment_copies(AppHandle& app);

// Removes the copy `name` (a plain file name) from `dir`, whose rows no longer name it: at once, or,
// while a running backup is to pack it, once the last backup holding the folder is done. True when
// the copy is gone now (removed, or not there); false while it waits or when it cannot be removed.
bool remove_attachment_copy(const std::filesystem::path& dir, const std::string& name);

// Taken by a backup under the book's lock, together with its database copy and the list of the
// folder's files that it packs (`packed`, the names its copy's rows give): while it lives, those
// copies stay in the folder even when remove_attachment_copy is asked to remove them, so the archive
// holds every file it listed; the last hold on the folder to end removes them, and then every hold
// that ends carries out the removals the book in use has noted (remove_waiting_attachment_copies),
// so none stays noted once no backup holds it up. Copies it does not pack are removed at once as
// ever (a new copy an add is making, which clearing all data takes). It must end without the book's
// lock held.
class AttachmentRemovalHold {
 public:
  AttachmentRemovalHold(AppHandle& app, std::filesystem::path dir, std::vector<std::string> packed);
  ~AttachmentRemovalHold();
  AttachmentRemovalHold(const AttachmentRemovalHold&) = delete;
  AttachmentRemovalHold& operator=(const AttachmentRemovalHold&) = delete;

 private:
  AppHandle& app_;
  std::filesystem::path dir_;
  std::vector<std::string> packed_;
};

// Under the book's lock: deletes the rows of every attachment whose owner id is negative (a record
// that was never saved) and that is at least one day old, noting their removal, then removes their
// copies. Throws AppError
// with the database's text when a statement fails; no row is deleted when the listing failed.
void cleanup_orphan_attachments(AppHandle& app, const std::filesystem::path& dir);

// Copies `source` to the new file `target` (mode 0644) by the kernel's file copy where it can, and
// gives the number of bytes copied. The limit is checked on the bytes copied, not on what the
// metadata said, so a file that grows past it during the copy is refused with the size text too.
// Any failure removes the partial copy; others fail with "کپی فایل پیوست ناموفق بود: " + the system's
// text.
int64_t copy_attachment_source(const std::filesystem::path& source, const std::filesystem::path& target, int64_t limit);

// ---- The commands -------------------------------------------------------------------------------

// Copies the file at the trimmed `source_path` into the folder under a new stored name and records
// it. Refuses, in order: a wrong type; a path that is no regular file (kAttachmentSourceMissingText);
// a file inside the application folder (kAttachmentFromAppFolderText), so a LAN client cannot have
// the book or the program's keys copied out; metadata that cannot be read; more than 20 MiB; the
// folder's and the copy's failures. An insert that fails removes the copy again.
// The copy is made before the book's lock is taken, into the folder of the book in use then; under
// the lock the folder is resolved again, and when a restore has switched books meanwhile (or the copy
// has gone) it is made again beside the book the row goes to, so a row and its copy always belong
// to one book.
Attachment add_attachment(AppHandle& app, const std::string& entity_type, int64_t entity_id,
                          const std::string& source_path, const std::optional<std::string>& description);

std::vector<Attachment> get_attachments(AppHandle& app, const std::string& entity_type, int64_t entity_id);

// {"<entity id>": count, ...} for the owners of the type that have attachments.
Json get_attachment_counts(AppHandle& app, const std::string& entity_type);

// Deletes the row, noting its copy's removal in the same transaction, then the copy unless another
// row names it. "پیوست یافت نشد" for an id without a row. A copy that cannot be removed stays while
// the command succeeds.
void delete_attachment(AppHandle& app, int64_t id);

// Moves every attachment of (type, from) to (type, to); moving none is a success.
void reassign_attachments(AppHandle& app, const std::string& entity_type, int64_t from_entity_id, int64_t to_entity_id);

// Opens the stored copy with the system's application for its type through the shell's services
// (an argument vector, never a shell), without waiting. "فایل پیوست روی دیسک پیدا نشد" when the copy
// is missing or the stored name is not a plain file name; "باز کردن فایل ناموفق بود: " + the system's
// text when the opening cannot be started. Desktop only: the LAN channel never opens files.
void open_attachment(AppHandle& app, int64_t id);

// The folder's path as text, created when missing.
std::string get_attachments_dir(AppHandle& app);

}  // namespace varqesh
