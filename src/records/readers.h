// Row readers of the areas not built yet (CRM): how each query's columns map, by position, onto the
// records that area's bodies will use. Each reader moves into its area's folder, with the records it
// fills, when the area is built. The iterated row mappers turn one row into a record and throw at
// the first column that does not read; callers run them with Connection::query_rows, so the first
// bad row fails the whole list. Every reader runs on the caller's connection under whatever lock
// the caller holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "records/db_records.h"

namespace varqesh {

// ---- Iterated row mappers (the first failing row fails the query) ----

CrmInteraction map_crm_interaction_row(const Row& row);
CrmTask map_crm_task_row(const Row& row);

}  // namespace varqesh
