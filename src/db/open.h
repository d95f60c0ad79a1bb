// Opening the book: a new connection with the program's connection settings, brought to the
// current schema by the opening sequence. Nothing is shared until the caller installs it.
#pragma once

#include <memory>
#include <string>

#include "db/sqlite.h"

namespace varqesh {

// Opens (creating when missing) the database file at `path` and runs the whole opening sequence on
// it. Throws AppError with the failing step's text ("Invalid path: <folder>" when the folder cannot
// be made). The steps after the connection settings run in one transaction: a failed open leaves the
// file exactly as it was before it.
std::unique_ptr<Connection> open_database(const std::string& path);

// Opens a book that is to replace the one in use (a restore), by its path: the file must exist and
// begin with SQLite's header, else it fails with "file is not a database" without SQLite ever
// opening it; SQLite's integrity check must then find it sound ("integrity check failed: " and the
// first problems); only then does the opening sequence bring it to the current schema. Nothing is
// created, and a file that fails before the opening sequence is left exactly as it was.
std::unique_ptr<Connection> open_existing_database(const std::string& path);

// The first 16 bytes of every SQLite database file: these 15 characters and their closing NUL.
inline constexpr char kDatabaseFileHeader[] = "SQLite format 3";

// Whether `path` names a regular file that begins with kDatabaseFileHeader. Reads those 16 bytes
// and nothing more; false for a file that cannot be read.
bool is_database_file(const std::string& path);

// Whether a book on a file system of this type (statfs's f_type) is read through a memory map: only
// on the file systems of a computer's own disks. See open.cpp.
bool maps_book_on_file_system(long file_system_type);

// Runs the opening sequence's steps on an already open connection (the connection settings apply
// first). Throws the first failing step's error after rolling everything back.
void migrate_database(Connection& conn);

}  // namespace varqesh
