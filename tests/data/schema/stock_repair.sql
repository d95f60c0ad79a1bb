-- Applied to a current book: a service product used by a confirmed sale of 3 and a confirmed purchase
-- of 5, neither with a movement; the repair has not run on this file.
INSERT INTO products (id, code, name, item_type, initial_stock, current_stock) VALUES
  (1, 'S1', 'Service used as stock', 'service', 10, 0),
  (2, 'S2', 'Service on a proforma only', 'service', 0, 0),
  (3, 'G1', 'A good', 'good', 0, 7);
INSERT INTO documents (id, type, document_type, date, invoice_number, invoice_kind, status) VALUES
  (1, 'sale', 'sale', '2024-01-01', '1024', 'invoice', 'confirmed'),
  (2, 'sale', 'purchase', '2024-01-02', NULL, '', ''),
  (3, 'sale', 'sale', '2024-01-03', '', 'proforma', 'confirmed');
INSERT INTO document_items (document_id, product_id, quantity, unit_price) VALUES
  (1, 1, 3, 200), (2, 1, 5, 150), (3, 1, 9, 100), (3, 2, 1, 100), (1, 3, 1, 100);
PRAGMA user_version = 0;
