// The shared contact query, read with the contact's field table (contact_fields()): the contact list
// reads every contact with it, the contact ledger one contact by id. Each runs on the caller's
// connection under whatever lock the caller holds.
#pragma once

#include <cstdint>

#include "areas/contacts/contact_records.h"
#include "db/sqlite.h"

namespace varqesh {

// The contact's columns with its tag names as a JSON array in slot order. It has no WHERE and
// no ORDER BY of its own; the contact list appends " ORDER BY c.name". Read with contact_fields(),
// the stored lists read leniently (an unreadable list is empty); a NULL name or creation time, or a
// column of another type, throws the column's "Invalid column type ..." text.
extern const char* const kContactSelectSql;
// The same columns for one contact or a page of them (append a WHERE that names them): the tags are
// read for those contacts alone, where the whole list's form gathers every contact's.
extern const char* const kFewContactsSelectSql;

// One contact by id; throws "Query returned no rows" (ErrorKind::NoRows) when no contact has it.
Contact query_contact_by_id(Connection& conn, int64_t contact_id);

}  // namespace varqesh
