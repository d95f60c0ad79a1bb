// File helpers of the backup area: the local time as text, new files and folders that this run
// creates itself (never an existing one), and making what was written durable.
#pragma once

#include <filesystem>
#include <string>

namespace varqesh::backup_files {

// True when the path's extension is "zip" in any ASCII letter case.
bool has_zip_extension(const std::filesystem::path& path);

// The local time now, formatted by strftime.
std::string local_time_text(const char* format);

// A file this run created, open and locked (flock) through `fd`.
struct LockedFile {
  int fd = -1;
  std::filesystem::path path;
};

// Creates a new empty file in `folder` named prefix + six random letters or digits + suffix,
// exclusively (mode 0600), and keeps it locked through the descriptor given back, so that a cleaner
// of leftovers (remove_unheld_files) leaves it alone. Throws AppError with the system's text.
LockedFile create_unique_file(const std::filesystem::path& folder, const std::string& prefix,
                              const std::string& suffix);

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

}  // namespace varqesh::backup_files
