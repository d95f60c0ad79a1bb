// The attachments folder beside the book, and the start-up clean-up of files that were attached to
// records never saved.
#pragma once

#include <filesystem>
#include <string>

namespace varqesh {

class AppHandle;

// The folder "attachments" beside the database file, created with its ancestors when missing.
// Throws AppError "مسیر دیتابیس قابل تشخیص نیست" when the database path has no parent folder, or
// "ساخت پوشه پیوست‌ها ناموفق بود: " + the file system's text when it cannot be created.
std::filesystem::path attachments_dir(AppHandle& app);

// Under the book's lock: removes the stored copies of every attachment whose owner id is negative
// (a record that was never saved) and that is at least one day old, then deletes those rows. Only a
// plain file name inside `dir` is ever removed; a failed removal is ignored. Throws AppError with the
// database's text when a statement fails.
void cleanup_orphan_attachments(AppHandle& app, const std::filesystem::path& dir);

// True for one plain file name: not empty, no "/" or "\", not "." or "..", not absolute.
bool is_plain_file_name(const std::string& name);

}  // namespace varqesh
