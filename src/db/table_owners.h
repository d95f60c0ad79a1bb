// Which area owns each table of the book. The owner is the only area whose sources write the table's
// rows (INSERT, UPDATE, DELETE, REPLACE, upserts); any other area reads it freely but changes it
// only by calling the owner's public header. A few shared operations write beyond their own area;
// each is declared below with its reason rather than left implicit.
//
// Two checks hold the rules. tests/table_owners_test.cpp reads the sources: every table of the
// schema (known_tables in db/schema.h) has exactly one owner, and no statement written in
// src/areas/<area>/ writes a table that neither the area owns nor a declared grant lets it write;
// it sees code no test runs. In the test programs SQLite itself refuses every write a command makes
// to a table its area may not write (db/owner_check.h), whatever built the statement and wherever it
// was written. There a write is the running command's: a command that calls another area's public
// function keeps its own area, so each flow that writes across areas under a command (an accounts
// command deleting a ledger entry deletes the expense behind it through the cashflow area's ledger
// source) is a grant below, with its reason. Writes made where no command runs (the opening
// sequence, migrations, seeds, a sign-in over the LAN) are the db layer's and are not checked.
//
// Header naming inside an area (src/areas/README.md): an area's public face is areas/<area>/<name>.h;
// its row layer (row structs, column lists, statements over its own tables) is named *_rows.h.
#pragma once

#include <string_view>
#include <vector>

namespace varqesh {

struct TableOwner {
  const char* table;
  const char* area;  // the folder under src/areas
};

// Every table of the schema with its owning area, one row each.
const std::vector<TableOwner>& table_owners();

// The owning area of a table; empty for a name that is no table of the schema.
std::string_view owner_of_table(std::string_view table);

// The table name that stands for every table in a grant.
inline constexpr const char* kEveryTable = "*";

// A declared exception: `area` may write `table` (kEveryTable: every table) for `reason`.
struct WriteGrant {
  const char* area;
  const char* table;
  const char* reason;
};

const std::vector<WriteGrant>& write_grants();

// True when the area owns the table or a grant lets it write it.
bool area_may_write(std::string_view area, std::string_view table);

}  // namespace varqesh
