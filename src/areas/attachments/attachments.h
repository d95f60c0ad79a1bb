// The attachments of records: the folder beside the book that holds their stored copies, the
// start-up clean-up of files attached to records that were never saved, and the removal of one
// owner's attachments when the owner is deleted (what the expenses and incomes call on their
// delete). The attachment commands themselves are not built yet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace varqesh {

class AppHandle;
class Connection;

// The folder "attachments" beside the database file, created with its ancestors when missing.
// Throws AppError "مسیر دیتابیس قابل تشخیص نیست" when the database path has no parent folder, or
// "ساخت پوشه پیوست‌ها ناموفق بود: " + the file system's text when it cannot be created.
std::filesystem::path attachments_dir(AppHandle& app);

// Under the book's lock: removes the stored copies of every attachment whose owner id is negative
// (a record that was never saved) and that is at least one day old, then deletes those rows. Throws
// AppError with the database's text when a statement fails.
void cleanup_orphan_attachments(AppHandle& app, const std::filesystem::path& dir);

// Deletes the rows of one owner's attachments on the caller's connection, inside the caller's
// transaction, and gives their stored names in id order, for remove_stored_files once that
// transaction has committed. Fails with the database's text.
std::vector<std::string> delete_owner_attachment_rows(Connection& conn, const std::string& entity_type,
                                                      int64_t entity_id);

// Removes stored copies from `dir`. Only a plain file name inside `dir` is ever removed: any other
// stored name is refused with a line on standard error and left alone rather than followed. A file
// that cannot be removed stays behind, silently.
void remove_stored_files(const std::filesystem::path& dir, const std::vector<std::string>& stored_names);

// True for one plain file name: not empty, no "/" or "\", not "." or "..", not absolute.
bool is_plain_file_name(const std::string& name);

}  // namespace varqesh
