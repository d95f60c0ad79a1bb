// The check, in test runs, that every write a command makes falls on a table its area may write
// (db/table_owners.h): SQLite reports each table a statement inserts into, updates or deletes from
// while the statement is prepared (sqlite3_set_authorizer), whatever built its text, and the check
// refuses the statement when the running command's area neither owns the table nor holds a grant
// for it.
//
// The area is the thread's: the dispatcher (desktop and LAN) names it, with the command, for as
// long as a command's body runs on the thread that runs it (CommandScope). A command that calls
// another area's public function keeps its own area, so each write it makes through that function
// is a grant of its own (db/table_owners.cpp). Writes made where no command runs (the opening
// sequence, migrations, seeds, the LAN's sign-in, a test's own set-up) are the db layer's and pass;
// so does the opening sequence run by a command (a restore opens the restored book), which takes
// the db layer's part for its run (DbLayerScope). A statement is checked once, as it is prepared: a
// connection's kept statement (db/sqlite.h) serves again only the area it was prepared for.
//
// Only the book's own tables are checked: the engine's (sqlite_master, sqlite_sequence, ...),
// temporary tables and the copy VACUUM writes belong to no area and pass. The schema's foreign-key
// actions count as written with the statement that fires them: a statement that deletes from a
// table the area may write takes the rows that cascade from it (and theirs), and clears or rewrites
// the columns that reference it, and nothing more (a batch counts as one statement). A trigger's writes count as written by the
// owner of the trigger's table: the statement that fired it was checked against that table already.
// The book has no triggers; should one be added, the check learns its table from the book when the
// check is installed, or as it is created on a checked connection.
//
// The shipped program installs nothing: the check is on only when the environment holds
// VARQESH_CHECK_OWNERS=1, which the test programs set for themselves and their children.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"

namespace varqesh {

// The environment variable that switches the check on, and its value.
inline constexpr const char* kCheckOwnersVariable = "VARQESH_CHECK_OWNERS";

// Whether this process checks the owners (read once).
bool owner_check_on();

// Installs the check on a connection when owner_check_on(), once the opening sequence has brought
// it to the schema (the first book checked gives the foreign-key actions); nothing otherwise.
void install_owner_check(Connection& conn);

// While it lives, the thread runs `command` of `area` (the area's folder under src/areas); the
// previous command (none, or the one that ran this one in place) comes back when it goes.
class CommandScope {
 public:
  CommandScope(const char* area, std::string_view command);
  ~CommandScope();
  CommandScope(const CommandScope&) = delete;
  CommandScope& operator=(const CommandScope&) = delete;

 private:
  const char* area_;
  std::string_view command_;
};

// While it lives, the thread's writes are the db layer's (the opening sequence inside a command).
class DbLayerScope {
 public:
  DbLayerScope() : scope_(nullptr, {}) {}

 private:
  CommandScope scope_;
};

// The area whose command runs on this thread; empty where none runs.
std::string_view running_area();

// The text of a refused write: "<table> is written by <command> of <area>, which neither owns it nor
// holds a grant for it".
std::string refused_write_text(std::string_view table, std::string_view command, std::string_view area);

// The refused writes of the process so far, each as refused_write_text gives it, oldest first; kept
// so that a test sees a refusal even when a caller swallowed the command's error. Each is also
// written to the error stream as it happens ("[Owners] refused: " and the text).
std::vector<std::string> refused_writes();
void clear_refused_writes();

// Called as a statement (or a batch) is about to be prepared: its foreign-key actions follow its
// own writes alone.
void begin_statement_check();

// The text of the write this thread's last statement was refused for, taken (empty when none):
// the connection fails the statement with it instead of SQLite's "not authorized".
std::string take_refused_write();

}  // namespace varqesh
