-- Tables as an early release wrote them: none of the later columns, no tags tables.
CREATE TABLE products (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT UNIQUE NOT NULL, name TEXT NOT NULL,
  category TEXT, initial_stock REAL DEFAULT 0, current_stock REAL DEFAULT 0, reorder_point REAL DEFAULT 0,
  expiry_date TEXT, created_at TEXT DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE contacts (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, phone TEXT, address TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE documents (id INTEGER PRIMARY KEY AUTOINCREMENT, type TEXT NOT NULL DEFAULT 'sale', contact_id INTEGER,
  date TEXT NOT NULL, description TEXT, total_amount INTEGER DEFAULT 0, created_at TEXT DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE document_items (id INTEGER PRIMARY KEY AUTOINCREMENT, document_id INTEGER NOT NULL,
  product_id INTEGER NOT NULL, quantity REAL NOT NULL, unit_price INTEGER DEFAULT 0);
CREATE TABLE installment_sales (id INTEGER PRIMARY KEY AUTOINCREMENT, document_id INTEGER NOT NULL UNIQUE,
  total_amount INTEGER NOT NULL DEFAULT 0, down_payment INTEGER DEFAULT 0, installment_amount INTEGER NOT NULL DEFAULT 0,
  profit_percentage REAL DEFAULT 0, profit_amount INTEGER DEFAULT 0, total_with_profit INTEGER NOT NULL DEFAULT 0,
  number_of_installments INTEGER NOT NULL, installment_period TEXT DEFAULT 'monthly', start_date TEXT NOT NULL,
  paid_amount INTEGER DEFAULT 0, remaining_amount INTEGER NOT NULL DEFAULT 0, paid_installments INTEGER DEFAULT 0,
  remaining_installments INTEGER NOT NULL, status TEXT DEFAULT 'active', description TEXT, internal_notes TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE notifications (id INTEGER PRIMARY KEY AUTOINCREMENT, level TEXT NOT NULL DEFAULT 'info',
  title TEXT NOT NULL, message TEXT, is_read INTEGER NOT NULL DEFAULT 0, created_at TEXT DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE expense_categories (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, description TEXT,
  is_active INTEGER DEFAULT 1, created_at TEXT DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE cheques_issued (id INTEGER PRIMARY KEY AUTOINCREMENT, cheque_number TEXT NOT NULL, bank_name TEXT NOT NULL,
  branch_name TEXT, account_number TEXT, amount INTEGER NOT NULL DEFAULT 0, issue_date TEXT NOT NULL,
  due_date TEXT NOT NULL, contact_id INTEGER, payee_name TEXT NOT NULL, payee_phone TEXT, document_id INTEGER,
  document_number TEXT, document_type TEXT DEFAULT 'purchase', description TEXT, internal_notes TEXT,
  status TEXT DEFAULT 'issued', cashed_date TEXT, cashed_bank TEXT, cashed_reference TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP);
INSERT INTO products (id, code, name) VALUES (1, 'P1', 'Pen');
INSERT INTO contacts (id, name, phone, address) VALUES (1, 'Ali', '0912', 'Tehran');
INSERT INTO documents (id, type, contact_id, date, total_amount) VALUES (1, 'sale', 1, '2023-01-01', 253);
INSERT INTO document_items (id, document_id, product_id, quantity, unit_price) VALUES (1, 1, 1, 2.5, 101);
INSERT INTO installment_sales (id, document_id, number_of_installments, start_date, remaining_installments)
  VALUES (1, 1, 3, '2023-01-01', 3);
INSERT INTO notifications (id, title) VALUES (1, 'hello');
INSERT INTO cheques_issued (id, cheque_number, bank_name, issue_date, due_date, payee_name)
  VALUES (1, '100', 'Melli', '2023-01-01', '2023-02-01', 'Reza');
