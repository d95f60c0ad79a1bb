-- Rows of a current book that the fill statements of an open must correct (or leave alone).
INSERT INTO products (id, code, name, item_type, sale_price) VALUES (11, 'P1', 'Pen', 'good', 4000);
UPDATE products SET item_type = NULL WHERE id = 11;
INSERT INTO contacts (id, name, type, address, address_detail, phone, phone_fax) VALUES
  (11, 'A', ' ', 'Tehran', NULL, '0912', ''),
  (12, 'B', 'supplier', 'Old', 'Kept', '1', '2');
INSERT INTO documents (id, type, date, payment_type, invoice_kind, document_type, status, payable_amount,
    paid_amount, remaining_amount, payment_status) VALUES
  (1, 'purchase', '2024-01-01', '', ' ', '', '', 1000, 0, 0, 'partial'),
  (2, 'sale', '2024-01-02', 'card', 'proforma', 'sale', 'confirmed', 500, 500, 120, 'paid'),
  (3, 'in', '2024-01-03', 'cash', 'invoice', 'sale', 'confirmed', 800, 0, 0, ''),
  (4, 'sale', '2024-01-04', 'cash', 'invoice', 'sale', 'confirmed', 600, 0, 0, 'unpaid');
INSERT INTO document_payments (document_id, payment_date, payment_amount, status) VALUES
  (1, '2024-01-05', 300, 'completed'), (1, '2024-01-06', 200, 'pending'), (3, '2024-01-07', 1000, 'completed');
INSERT INTO document_items (id, document_id, product_id, quantity, unit_price, line_total) VALUES
  (1, 1, 11, 2.5, 101, NULL), (2, 1, 11, 3, 100, 0), (3, 1, 11, 2, 50, 77);
INSERT INTO product_cost_layers (id, product_id, unit_cost, suggested_sale_price) VALUES (1, 11, 10, 0), (2, 11, 10, 5);
UPDATE settings SET value = 'Main st' WHERE key = 'seller_address';
-- Records written without their day, as a program that does not keep it writes them; 5 has its day.
INSERT INTO expenses (id, expense_number, expense_date, category_id, amount, total_amount, expense_day) VALUES
  (1, 'EXP-000001', '1403/05/09', 1, 10, 10, NULL), (2, 'EXP-000002', '۱۴۰۴/۱/۱', 1, 10, 10, NULL),
  (3, 'EXP-000003', '2025-03-21T08:30:00', 1, 10, 10, NULL), (4, 'EXP-000004', 'not a date', 1, 10, 10, NULL),
  (5, 'EXP-000005', '2024-01-01', 1, 10, 10, '2024-01-01');
INSERT INTO incomes (id, income_number, income_date, category_id, amount, total_amount) VALUES
  (1, 'INC-000001', '1403/12/30', 1, 5, 5);
