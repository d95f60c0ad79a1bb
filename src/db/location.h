// Where the book lives: the per-user application folder, the pointer file "database_path.txt" and
// the default database file names. Every caller asks anew; nothing is cached, so a pointer file
// rewritten by a restore takes effect for the next caller at once.
#pragma once

#include <filesystem>
#include <string>

namespace varqesh {

namespace fs = std::filesystem;

// Default database file names, in order of preference.
inline constexpr const char* kDefaultDatabaseNames[] = {"varqesh.db", "kavandpro.db", "kavand.db", "warehouse.db"};
inline constexpr const char* kPointerFileName = "database_path.txt";
inline constexpr const char* kAppIdentifier = "com.varqesh.app";

// The per-user application folder: $XDG_DATA_HOME/com.varqesh.app, else ~/.local/share/com.varqesh.app.
// Created with its ancestors when missing. Throws AppError "Failed to get app data directory" or
// "Failed to create app data directory".
fs::path app_data_dir();

// The pointer file's path, after making sure the application folder exists.
fs::path app_data_dir_with_db_pointer();

// The first default name that exists in `folder`, else `folder`/varqesh.db. Creates nothing.
fs::path resolve_database_file(const fs::path& folder);

// The database file to use: the trimmed content of the pointer file when it names something,
// else resolve_database_file of the application folder. Does not check that the file exists.
fs::path resolve_database_path();

// Writes `path`, trimmed, as the pointer file's whole content, replacing the file atomically.
// Throws AppError with the file system's text on failure.
void write_database_path_file(const std::string& path);

// "Exists" as the location rules mean it: the entry's metadata can be read (a folder counts).
bool entry_exists(const fs::path& p);

}  // namespace varqesh
