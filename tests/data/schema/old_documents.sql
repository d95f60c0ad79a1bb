-- The oldest documents table: a CHECK that allows only 'in' and 'out', none of the later columns.
CREATE TABLE contacts (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL);
CREATE TABLE products (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT UNIQUE NOT NULL, name TEXT NOT NULL,
  initial_stock REAL DEFAULT 0, current_stock REAL DEFAULT 0);
CREATE TABLE documents (id INTEGER PRIMARY KEY AUTOINCREMENT, type TEXT NOT NULL CHECK(type IN ('in', 'out')),
  contact_id INTEGER REFERENCES contacts(id), date TEXT, description TEXT, total_amount INTEGER DEFAULT 0,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE document_items (id INTEGER PRIMARY KEY AUTOINCREMENT,
  document_id INTEGER NOT NULL REFERENCES documents(id) ON DELETE CASCADE, product_id INTEGER NOT NULL,
  quantity REAL NOT NULL, unit_price INTEGER DEFAULT 0);
INSERT INTO contacts (id, name) VALUES (1, 'Ali');
INSERT INTO products (id, code, name) VALUES (1, 'P1', 'Pen');
INSERT INTO documents (id, type, contact_id, date, description, total_amount, created_at) VALUES
  (3, 'out', 1, '2023-05-01', 'first', 1500, '2023-05-01 10:00:00'),
  (7, 'in', NULL, '2023-06-01', NULL, 900, '2023-06-01 10:00:00');
INSERT INTO document_items (id, document_id, product_id, quantity, unit_price) VALUES (1, 3, 1, 2, 750);
