// Row readers of the database layer's own work: the column names of a table, the messages of the
// integrity check, and the rows the opening sequence's migrations read (contacts with the older JSON
// tag list, service products used on stock documents, and one product's document lines).
//
// The collected readers leave a row that does not read out of the list and end silently at a failing
// step (Connection::collect_rows); preparing or binding can still fail. The readers of the areas'
// records live beside those records, in src/areas/<area>/.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"

// Pieces of SQL over a documents row `d`: its effective type (document_type, else type, else "sale"),
// the confirmed and not-proforma conditions, the four trading types, and what makes it a stock
// document (all three). Text macros, so that they join the statements' literals.
#define VQ_DOCUMENT_TYPE "COALESCE(NULLIF(TRIM(d.document_type), ''), NULLIF(TRIM(d.type), ''), 'sale')"
#define VQ_CONFIRMED "COALESCE(NULLIF(TRIM(d.status), ''), 'confirmed') = 'confirmed'"
#define VQ_NOT_PROFORMA "COALESCE(NULLIF(TRIM(d.invoice_kind), ''), 'invoice') != 'proforma'"
#define VQ_TRADING_TYPE VQ_DOCUMENT_TYPE " IN ('sale', 'purchase', 'return_sale', 'return_purchase')"
#define VQ_STOCK_DOCUMENT VQ_CONFIRMED " AND " VQ_NOT_PROFORMA " AND " VQ_TRADING_TYPE

namespace varqesh {

// A contact with its older JSON list of tag names, as stored.
struct LegacyTagsRow {
  int64_t id = 0;
  std::string tags;
};

struct ServiceProductRow {
  int64_t id = 0;
  std::string code;
  std::string name;
  double current_stock = 0;
};

struct ProductDocumentLine {
  int64_t document_id = 0;
  double quantity = 0;
  int64_t unit_price = 0;
  std::string date;
  std::string document_type;
  std::optional<std::string> invoice_number;
};

// Column 1 of a "PRAGMA table_info" row: the column's name. The first row that does not read fails
// the query (Connection::query_rows).
std::string map_column_name_row(const Row& row);

std::string map_integrity_check_message_row(const Row& row);
LegacyTagsRow map_legacy_tags_row(const Row& row);
ServiceProductRow map_service_product_row(const Row& row);
ProductDocumentLine map_product_document_line_row(const Row& row);

// "ok" alone for a sound database; otherwise one message per problem, at most 100. A row that does
// not read as text is left out; a step that fails ends the list with the database's message (unless
// 100 are there already), so a check that could not finish never reads as sound. Preparing can fail.
std::vector<std::string> collect_integrity_check_messages(Connection& conn);
// The contacts whose older tags column holds something other than blank or "[]".
std::vector<LegacyTagsRow> collect_contacts_with_legacy_tags(Connection& conn);
// Service products that appear on a line of a confirmed, non-proforma stock document.
std::vector<ServiceProductRow> collect_service_products_with_document_lines(Connection& conn);
// One product's lines on confirmed, non-proforma stock documents, lowest document id first.
std::vector<ProductDocumentLine> collect_product_document_lines(Connection& conn, int64_t product_id);

}  // namespace varqesh
