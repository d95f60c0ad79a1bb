// Row readers of the areas not built yet (the contact ledger, CRM): how each query's columns
// map, by position, onto the values and records those areas' bodies will use. Each reader moves
// into its area's folder, with the records it fills, when the area is built. Three families:
//  - single-row readers run their query on the caller's connection and give the first row's value,
//    or throw AppError with the outcome text ("Query returned no rows", "Invalid column type ..."),
//    ErrorKind telling which;
//  - iterated row mappers turn one row into a record and throw at the first column that does not
//    read; callers run them with Connection::query_rows, so the first bad row fails the whole list;
//  - collected readers leave unreadable rows out and end silently at a failing step
//    (Connection::collect_rows); their mappers are here too for callers with their own query.
// Every reader runs on the caller's connection under whatever lock the caller holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "records/db_records.h"

namespace varqesh {

// ---- Single-row readers ----

std::string query_manual_payment_status(Connection& conn, int64_t manual_payment_id);
int64_t sum_contact_installment_debt(Connection& conn, int64_t contact_id);
// The active manual payments' remainders: paid to the customer counts positive, received negative.
int64_t sum_contact_manual_balance(Connection& conn, int64_t contact_id);

// ---- Iterated row mappers (the first failing row fails the query) ----

CrmInteraction map_crm_interaction_row(const Row& row);
CrmTask map_crm_task_row(const Row& row);

// ---- Collected readers (unreadable rows left out, a failing step ends the list) ----

ContactInvoiceRow map_contact_invoice_row(const Row& row);

// The contact's non-proforma sale, purchase and return documents, newest date first, then highest id.
std::vector<ContactInvoiceRow> collect_contact_invoice_rows(Connection& conn, int64_t contact_id);

}  // namespace varqesh
