// Opening the book: a new connection with the program's connection settings, brought to the
// current schema by the opening sequence. Nothing is shared until the caller installs it.
#pragma once

#include <memory>
#include <string>

#include "db/sqlite.h"

namespace varqesh {

// Opens (creating when missing) the database file at `path` and runs the whole opening sequence on
// it. Throws AppError with the failing step's text; the file is then as the failed step left it
// (every step that changes several things runs in a transaction of its own).
std::unique_ptr<Connection> open_database(const std::string& path);

}  // namespace varqesh
