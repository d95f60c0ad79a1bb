// Readers of the accounts' and the ledger's tables for the areas that move money through the ledger
// (the contact payments among them): one query each on the caller's connection, under whatever lock
// the caller holds. The single-row readers give the first row's value, or throw AppError "Query
// returned no rows" (ErrorKind::NoRows) or the failing column's text; the collected reader leaves a
// row that does not read out and ends silently at a failing step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/sqlite.h"

namespace varqesh {

int64_t count_active_account_by_id(Connection& conn, int64_t account_id);
int64_t query_default_active_account_id(Connection& conn);
int64_t query_first_active_account_id(Connection& conn);
int64_t query_ledger_entry_account_id(Connection& conn, int64_t ledger_entry_id);

// One entry of a source, as a reversal reads it.
struct LedgerEntryOfSource {
  int64_t id = 0;
  int64_t account_id = 0;
  int64_t amount = 0;
};

LedgerEntryOfSource map_ledger_entry_of_source_row(const Row& row);
std::vector<LedgerEntryOfSource> collect_ledger_entries_of_source(Connection& conn, const std::string& source_type,
                                                                  int64_t source_id);

}  // namespace varqesh
