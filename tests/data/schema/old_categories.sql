-- A category table that kept names unique across the whole table, without parent_id and sort_order.
CREATE TABLE expense_categories (id INTEGER PRIMARY KEY AUTOINCREMENT, NAME TEXT NOT NULL UNIQUE, description TEXT,
  is_active INTEGER DEFAULT 1, created_at TEXT DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE expenses (id INTEGER PRIMARY KEY AUTOINCREMENT, expense_number TEXT UNIQUE, expense_date TEXT NOT NULL,
  category_id INTEGER NOT NULL, amount INTEGER NOT NULL DEFAULT 0, total_amount INTEGER NOT NULL DEFAULT 0,
  FOREIGN KEY (category_id) REFERENCES expense_categories(id));
INSERT INTO expense_categories (id, name, description, is_active, created_at) VALUES
  (5, 'Fuel', 'car', 0, '2022-01-01 00:00:00'),
  (9, 'Rent', NULL, 1, '2022-02-02 00:00:00');
INSERT INTO expenses (id, expense_number, expense_date, category_id, amount, total_amount)
  VALUES (1, 'EXP-000001', '2022-03-03', 5, 100, 100);
