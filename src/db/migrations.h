// Migrations that change the shape or the content of older databases: the rebuild of an old
// documents table, the rebuild of category tables with globally unique names, the move of legacy
// JSON contact tags into tag links, and the one-time stock repair guarded by user_version.
//
// Each runs under a savepoint of its own: on any error it leaves the database exactly as it found
// it, so the next open tries again from a clean state.
#pragma once

#include <cstdint>
#include <string>

#include "db/sqlite.h"

namespace varqesh {

// Rebuilds `documents` when its stored CREATE text still carries the oldest CHECK on type
// ('in'/'out' and no 'sale'): ids are kept, types "in"/"out"/blank become "sale", the carried
// columns are copied by name or from their fallback. Does nothing for any other table.
void migrate_documents_table(Connection& conn);

// Rebuilds a category table whose name is unique across the whole table ("name text not null
// unique" in its CREATE text), else adds parent_id and sort_order when missing; then makes the
// name-per-parent unique index and the parent index. `table` must be "expense_categories" or
// "income_categories"; a missing table is left alone.
void migrate_category_table(Connection& conn, const std::string& table);
void migrate_expense_categories(Connection& conn);
void migrate_income_categories(Connection& conn);

// Creates `tags` and `contact_tags` and links the legacy JSON tag list of every contact that has no
// tag link yet into its six ordered slots. Text that is not a JSON array of strings gives no tag.
void migrate_contact_tags(Connection& conn);

// The contacts code calls this whenever it writes a contact's tag links: the legacy JSON list is
// emptied ("[]"), so it can never bring back tags that the user has since removed.
void forget_legacy_contact_tags(Connection& conn, int64_t contact_id);

// Adds document_items.line_total when missing, and in the same step gives every existing line its
// total (quantity × unit price, rounded): the column's default 0 would otherwise pass for a real
// total. When the column exists nothing happens here.
void ensure_line_total_column(Connection& conn);

// "PRAGMA user_version" as a 64-bit integer.
int64_t read_user_version(Connection& conn);

// The product's stock as its confirmed, non-proforma stock documents give it (initial stock apart).
double compute_product_stock(Connection& conn, int64_t product_id);

// Number of stock movements recorded for one (document, product) pair.
int64_t count_stock_movements_of_line(Connection& conn, int64_t document_id, int64_t product_id);

// The one-time stock repair: when user_version is below 1 (or cannot be read), every service
// product used by a stock document becomes a good, gets its stock recomputed, and every line
// without a movement gets one; then user_version becomes 1. All of it or nothing.
void run_stock_repair_once(Connection& conn);

}  // namespace varqesh
