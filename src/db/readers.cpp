// The database layer's own row readers: table columns, the integrity check and the rows of the
// migrations. Each collected reader keeps every row that reads, in query order; the integrity check
// alone also keeps the reason a failing step stopped it.
#include "db/readers.h"

namespace varqesh {

std::string map_column_name_row(const Row& r) { return r.text(1); }

std::string map_integrity_check_message_row(const Row& r) { return r.text(0); }

LegacyTagsRow map_legacy_tags_row(const Row& r) {
  LegacyTagsRow c;
  c.id = r.integer(0);
  c.tags = r.text(1);
  return c;
}

ServiceProductRow map_service_product_row(const Row& r) {
  ServiceProductRow p;
  p.id = r.integer(0);
  p.code = r.text(1);
  p.name = r.text(2);
  p.current_stock = r.real(3);
  return p;
}

ProductDocumentLine map_product_document_line_row(const Row& r) {
  ProductDocumentLine l;
  l.document_id = r.integer(0);
  l.quantity = r.real(1);
  l.unit_price = r.integer(2);
  l.date = r.text(3);
  l.document_type = r.text(4);
  l.invoice_number = r.opt_text(5);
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
  return conn.collect_rows(
      "SELECT id, COALESCE(NULLIF(TRIM(tags), ''), '[]') FROM contacts "
      "WHERE tags IS NOT NULL AND TRIM(tags) != '' AND TRIM(tags) != '[]'",
      {}, map_legacy_tags_row);
}

std::vector<ServiceProductRow> collect_service_products_with_document_lines(Connection& conn) {
  return conn.collect_rows(
      "SELECT DISTINCT p.id, p.code, p.name, p.current_stock "
      "FROM products p "
      "JOIN document_items di ON di.product_id = p.id "
      "JOIN documents d ON d.id = di.document_id "
      "WHERE p.item_type = 'service' AND " VQ_STOCK_DOCUMENT,
      {}, map_service_product_row);
}

std::vector<ProductDocumentLine> collect_product_document_lines(Connection& conn, int64_t product_id) {
  return conn.collect_rows(
      "SELECT d.id, di.quantity, di.unit_price, d.date, " VQ_DOCUMENT_TYPE
      ", d.invoice_number "
      "FROM document_items di "
      "JOIN documents d ON d.id = di.document_id "
      "WHERE di.product_id = ?1 AND " VQ_STOCK_DOCUMENT " ORDER BY d.id ASC",
      {product_id}, map_product_document_line_row);
}

}  // namespace varqesh
