// The database layer's own row readers: table columns, the integrity check and the rows of the
// migrations. Each collected reader keeps every row that reads, in query order; the integrity check
// alone also keeps the reason a failing step stopped it.
#include "db/readers.h"

#include "db/record_fields.h"

namespace varqesh {

namespace {

// The columns of a "PRAGMA table_info" row, as SQLite gives them.
constexpr SelectColumns kTableInfoColumns({"cid", "name", "type", "notnull", "dflt_value", "pk"});
// The columns of the statements below.
constexpr SelectColumns kLegacyTagsColumns({"id", {"tags", "COALESCE(NULLIF(TRIM(tags), ''), '[]')"}});
constexpr SelectColumns kServiceProductColumns({"id", "code", "name", "current_stock"});
constexpr SelectColumns kProductDocumentLineColumns({{"document_id", "d.id"},
                                                     {"quantity", "di.quantity"},
                                                     {"unit_price", "di.unit_price"},
                                                     "date",
                                                     {"document_type", VQ_DOCUMENT_TYPE},
                                                     "invoice_number"});

}  // namespace

std::string map_column_name_row(const Row& r) { return r.text(kTableInfoColumns["name"]); }

std::string map_integrity_check_message_row(const Row& r) { return first_text(r); }

LegacyTagsRow map_legacy_tags_row(const Row& r) {
  LegacyTagsRow c;
  c.id = r.integer(kLegacyTagsColumns["id"]);
  c.tags = r.text(kLegacyTagsColumns["tags"]);
  return c;
}

ServiceProductRow map_service_product_row(const Row& r) {
  constexpr const auto& C = kServiceProductColumns;
  ServiceProductRow p;
  p.id = r.integer(C["id"]);
  p.code = r.text(C["code"]);
  p.name = r.text(C["name"]);
  p.current_stock = r.real(C["current_stock"]);
  return p;
}

ProductDocumentLine map_product_document_line_row(const Row& r) {
  constexpr const auto& C = kProductDocumentLineColumns;
  ProductDocumentLine l;
  l.document_id = r.integer(C["document_id"]);
  l.quantity = r.real(C["quantity"]);
  l.unit_price = r.integer(C["unit_price"]);
  l.date = r.text(C["date"]);
  l.document_type = r.text(C["document_type"]);
  l.invoice_number = r.opt_text(C["invoice_number"]);
  return l;
}

std::vector<std::string> collect_integrity_check_messages(Connection& conn) {
  constexpr size_t kMostMessages = 100;
  std::vector<std::string> messages;
  Statement stmt(conn, "PRAGMA integrity_check(100)");
  try {
    while (stmt.step()) {
      try {
        messages.push_back(map_integrity_check_message_row(stmt.row()));
      } catch (const AppError&) {
      }
    }
  } catch (const AppError& e) {
    // A check that stopped part-way has not found the book sound: the reason it stopped is one more
    // problem, so that an early stop never reads as an empty (healthy) list.
    if (messages.size() < kMostMessages) messages.push_back(e.text());
  }
  return messages;
}

std::vector<LegacyTagsRow> collect_contacts_with_legacy_tags(Connection& conn) {
  return conn.collect_rows("SELECT " + kLegacyTagsColumns.list() +
                               " FROM contacts WHERE tags IS NOT NULL AND TRIM(tags) != '' AND TRIM(tags) != '[]'",
                           {}, map_legacy_tags_row);
}

std::vector<ServiceProductRow> collect_service_products_with_document_lines(Connection& conn) {
  return conn.collect_rows("SELECT DISTINCT " + kServiceProductColumns.list("p") +
                               " FROM products p "
                               "JOIN document_items di ON di.product_id = p.id "
                               "JOIN documents d ON d.id = di.document_id "
                               "WHERE p.item_type = 'service' AND " VQ_STOCK_DOCUMENT,
                           {}, map_service_product_row);
}

std::vector<ProductDocumentLine> collect_product_document_lines(Connection& conn, int64_t product_id) {
  return conn.collect_rows("SELECT " + kProductDocumentLineColumns.list("d") +
                               " FROM document_items di "
                               "JOIN documents d ON d.id = di.document_id "
                               "WHERE di.product_id = ?1 AND " VQ_STOCK_DOCUMENT " ORDER BY d.id ASC",
                           {product_id}, map_product_document_line_row);
}

}  // namespace varqesh
