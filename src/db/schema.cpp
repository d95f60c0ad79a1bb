// The database format shared with the sibling products: the statement texts of every table, index,
// added column and fill, and the order in which the opening sequence runs them. Every step can run
// again on a database that already has its effect (IF NOT EXISTS, INSERT OR IGNORE, tolerant ADD
// COLUMN, fills that only touch blank values), so there is no table of applied migrations.
#include "db/schema.h"

#include <algorithm>

#include "db/cashflow_statuses.h"
#include "db/migrations.h"
#include "db/readers.h"
#include "db/seeds.h"
#include "db/sql_text.h"

namespace varqesh {

// Holds the database format as SQL texts and turns it into one ordered list of opening steps that
// mixes tables, added columns, fills, indexes and routines. opening_steps builds the list once and
// hands it out; its order is the contract, since a step can rely only on what earlier steps made.
// The later functions give migrations and queries shared SQL conditions, a check on table names,
// column helpers and the Savepoint guard, which undoes unfinished work. Of the settings below,
// foreign_keys holds for one connection only, so the ON DELETE rules in the tables depend on it
// being set there.
const char* const kConnectionSettingsSql =
    "PRAGMA journal_mode = WAL;"
    "PRAGMA synchronous = FULL;"
    "PRAGMA foreign_keys = ON;"
    "PRAGMA busy_timeout = 5000;"
    "PRAGMA wal_autocheckpoint = 1000;"
    "PRAGMA temp_store = MEMORY;"
    "PRAGMA cache_size = -20000;";

namespace {

// The main schema. Tables first, then the default settings, then their indexes.
// idx_documents_invoice_number is not here: an old documents table may still lack invoice_number at
// this point, so the index follows the column additions of documents instead.
const char* const kMainSchemaSql = R"SQL(
CREATE TABLE IF NOT EXISTS products (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT UNIQUE NOT NULL,
  name TEXT NOT NULL,
  item_type TEXT DEFAULT 'good' CHECK(item_type IN ('good', 'service')),
  category TEXT,
  unit TEXT,
  location TEXT,
  sale_price INTEGER DEFAULT 0,
  initial_stock REAL DEFAULT 0,
  current_stock REAL DEFAULT 0,
  reorder_point REAL DEFAULT 0,
  expiry_date TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS contacts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  type TEXT DEFAULT 'customer',
  economic_number TEXT,
  national_id TEXT,
  province TEXT,
  city TEXT,
  address_detail TEXT,
  postal_code TEXT,
  registration_number TEXT,
  phone_fax TEXT,
  phone TEXT,
  address TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS documents (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  type TEXT NOT NULL DEFAULT 'sale',
  invoice_kind TEXT DEFAULT 'invoice',
  payment_type TEXT DEFAULT 'cash',
  contact_id INTEGER,
  date TEXT NOT NULL,
  description TEXT,
  invoice_number TEXT,
  subtotal INTEGER DEFAULT 0,
  tax_enabled TEXT DEFAULT 'false',
  tax_mode TEXT DEFAULT 'percent',
  tax_rate REAL DEFAULT 0,
  tax_value INTEGER DEFAULT 0,
  discount_enabled TEXT DEFAULT 'false',
  discount_mode TEXT DEFAULT 'percent',
  discount_rate REAL DEFAULT 0,
  discount_value INTEGER DEFAULT 0,
  payable_amount INTEGER DEFAULT 0,
  currency_label TEXT DEFAULT 'تومان',
  currency_precision INTEGER DEFAULT 0,
  total_amount INTEGER DEFAULT 0,
  seller_branding TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (contact_id) REFERENCES contacts(id)
);
CREATE TABLE IF NOT EXISTS document_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  document_id INTEGER NOT NULL,
  product_id INTEGER NOT NULL,
  quantity REAL NOT NULL,
  unit_price INTEGER DEFAULT 0,
  line_total INTEGER DEFAULT 0,
  note TEXT,
  FOREIGN KEY (document_id) REFERENCES documents(id) ON DELETE CASCADE,
  FOREIGN KEY (product_id) REFERENCES products(id)
);
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT
);
CREATE TABLE IF NOT EXISTS active_sessions (
  client_id TEXT PRIMARY KEY,
  device_name TEXT,
  last_seen TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS document_payments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  document_id INTEGER NOT NULL,
  payment_date TEXT NOT NULL,
  payment_amount INTEGER NOT NULL DEFAULT 0,
  payment_method TEXT DEFAULT 'cash',
  reference_number TEXT,
  bank_name TEXT,
  account_number TEXT,
  cheque_number TEXT,
  cheque_date TEXT,
  description TEXT,
  status TEXT DEFAULT 'completed',
  installment_id INTEGER REFERENCES installments(id),
  manual_payment_id INTEGER REFERENCES contact_manual_payments(id),
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (document_id) REFERENCES documents(id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS stock_movements (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  product_id INTEGER NOT NULL,
  document_id INTEGER,
  movement_date TEXT NOT NULL,
  movement_type TEXT NOT NULL,
  quantity REAL NOT NULL,
  unit_price INTEGER DEFAULT 0,
  balance_after REAL,
  reference_number TEXT,
  description TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (product_id) REFERENCES products(id),
  FOREIGN KEY (document_id) REFERENCES documents(id) ON DELETE SET NULL
);
CREATE TABLE IF NOT EXISTS import_meta (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  source_kind TEXT NOT NULL,
  source_path TEXT,
  oz_store_id TEXT,
  legacy_table TEXT NOT NULL,
  legacy_id TEXT NOT NULL,
  local_table TEXT NOT NULL,
  local_id INTEGER NOT NULL,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  UNIQUE(legacy_table, legacy_id, oz_store_id)
);
CREATE TABLE IF NOT EXISTS expense_categories (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  description TEXT,
  parent_id INTEGER REFERENCES expense_categories(id),
  sort_order INTEGER NOT NULL DEFAULT 0,
  is_active INTEGER DEFAULT 1,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS income_categories (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  description TEXT,
  parent_id INTEGER REFERENCES income_categories(id),
  sort_order INTEGER NOT NULL DEFAULT 0,
  is_active INTEGER DEFAULT 1,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS expenses (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  expense_number TEXT UNIQUE,
  expense_date TEXT NOT NULL,
  category_id INTEGER NOT NULL,
  amount INTEGER NOT NULL DEFAULT 0,
  total_amount INTEGER NOT NULL DEFAULT 0,
  description TEXT,
  payment_method TEXT DEFAULT 'cash',
  payment_status TEXT DEFAULT 'paid',
  reference_number TEXT,
  receipt_number TEXT,
  supplier_name TEXT,
  supplier_phone TEXT,
  supplier_address TEXT,
  tax_amount INTEGER DEFAULT 0,
  notes TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (category_id) REFERENCES expense_categories(id)
);
CREATE TABLE IF NOT EXISTS imprest_periods (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  period_number TEXT UNIQUE,
  title TEXT NOT NULL,
  holder_contact_id INTEGER,
  holder_name TEXT,
  account_id INTEGER,
  start_date TEXT NOT NULL,
  end_date TEXT,
  cap_amount INTEGER NOT NULL DEFAULT 0,
  opening_amount INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'open',
  settled_at TEXT,
  settlement_amount INTEGER DEFAULT 0,
  notes TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (holder_contact_id) REFERENCES contacts(id),
  FOREIGN KEY (account_id) REFERENCES financial_accounts(id)
);
CREATE TABLE IF NOT EXISTS incomes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  income_number TEXT UNIQUE,
  income_date TEXT NOT NULL,
  category_id INTEGER NOT NULL,
  amount INTEGER NOT NULL DEFAULT 0,
  total_amount INTEGER NOT NULL DEFAULT 0,
  description TEXT,
  payment_method TEXT DEFAULT 'cash',
  payment_status TEXT DEFAULT 'received',
  reference_number TEXT,
  receipt_number TEXT,
  customer_name TEXT,
  customer_phone TEXT,
  customer_address TEXT,
  tax_amount INTEGER DEFAULT 0,
  notes TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (category_id) REFERENCES income_categories(id)
);
CREATE TABLE IF NOT EXISTS installment_sales (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  document_id INTEGER NOT NULL UNIQUE,
  total_amount INTEGER NOT NULL DEFAULT 0,
  down_payment INTEGER DEFAULT 0,
  installment_amount INTEGER NOT NULL DEFAULT 0,
  profit_percentage REAL DEFAULT 0,
  profit_amount INTEGER DEFAULT 0,
  total_with_profit INTEGER NOT NULL DEFAULT 0,
  number_of_installments INTEGER NOT NULL,
  installment_period TEXT DEFAULT 'monthly',
  start_date TEXT NOT NULL,
  paid_amount INTEGER DEFAULT 0,
  remaining_amount INTEGER NOT NULL DEFAULT 0,
  paid_installments INTEGER DEFAULT 0,
  remaining_installments INTEGER NOT NULL,
  status TEXT DEFAULT 'active',
  description TEXT,
  internal_notes TEXT,
  profit_method TEXT DEFAULT 'simple',
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  updated_at TEXT DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (document_id) REFERENCES documents(id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS installments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  installment_sale_id INTEGER NOT NULL,
  document_id INTEGER NOT NULL,
  installment_number INTEGER NOT NULL,
  due_date TEXT NOT NULL,
  amount INTEGER NOT NULL DEFAULT 0,
  paid_amount INTEGER DEFAULT 0,
  remaining_amount INTEGER NOT NULL DEFAULT 0,
  payment_date TEXT,
  payment_method TEXT,
  reference_number TEXT,
  bank_name TEXT,
  cheque_number TEXT,
  cheque_date TEXT,
  status TEXT DEFAULT 'unpaid',
  is_overdue INTEGER DEFAULT 0,
  overdue_days INTEGER DEFAULT 0,
  description TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  updated_at TEXT DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (installment_sale_id) REFERENCES installment_sales(id) ON DELETE CASCADE,
  FOREIGN KEY (document_id) REFERENCES documents(id) ON DELETE CASCADE,
  UNIQUE(installment_sale_id, installment_number)
);
CREATE TABLE IF NOT EXISTS contact_manual_payments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  contact_id INTEGER NOT NULL,
  payment_type TEXT NOT NULL,
  amount INTEGER NOT NULL DEFAULT 0,
  remaining_amount INTEGER NOT NULL DEFAULT 0,
  payment_date TEXT NOT NULL,
  payment_method TEXT DEFAULT 'cash',
  reference_number TEXT,
  bank_name TEXT,
  account_number TEXT,
  cheque_number TEXT,
  cheque_date TEXT,
  description TEXT,
  status TEXT DEFAULT 'active',
  is_auto_credit INTEGER NOT NULL DEFAULT 0,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  updated_at TEXT DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (contact_id) REFERENCES contacts(id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS cheques_received (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  cheque_number TEXT NOT NULL,
  bank_name TEXT NOT NULL,
  branch_name TEXT,
  account_number TEXT,
  account_holder TEXT,
  amount INTEGER NOT NULL DEFAULT 0,
  issue_date TEXT NOT NULL,
  due_date TEXT NOT NULL,
  contact_id INTEGER,
  contact_name TEXT NOT NULL,
  contact_phone TEXT,
  document_id INTEGER,
  document_number TEXT,
  document_type TEXT DEFAULT 'sale',
  description TEXT,
  internal_notes TEXT,
  status TEXT DEFAULT 'pending',
  cashed_date TEXT,
  cashed_bank TEXT,
  cashed_reference TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  updated_at TEXT DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (contact_id) REFERENCES contacts(id) ON DELETE SET NULL,
  FOREIGN KEY (document_id) REFERENCES documents(id) ON DELETE SET NULL
);
CREATE TABLE IF NOT EXISTS cheques_issued (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  cheque_number TEXT NOT NULL,
  bank_name TEXT NOT NULL,
  branch_name TEXT,
  account_number TEXT,
  amount INTEGER NOT NULL DEFAULT 0,
  issue_date TEXT NOT NULL,
  due_date TEXT NOT NULL,
  contact_id INTEGER,
  payee_name TEXT NOT NULL,
  payee_phone TEXT,
  document_id INTEGER,
  document_number TEXT,
  document_type TEXT DEFAULT 'purchase',
  description TEXT,
  internal_notes TEXT,
  status TEXT DEFAULT 'issued',
  cashed_date TEXT,
  cashed_bank TEXT,
  cashed_reference TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  updated_at TEXT DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (contact_id) REFERENCES contacts(id) ON DELETE SET NULL,
  FOREIGN KEY (document_id) REFERENCES documents(id) ON DELETE SET NULL
);
INSERT OR IGNORE INTO settings (key, value) VALUES
  ('font_family', 'Vazirmatn FD'),
  ('theme', 'light'),
  ('last_backup', ''),
  ('seller_name', ''),
  ('seller_address', ''),
  ('seller_economic_number', ''),
  ('seller_province', ''),
  ('seller_city', ''),
  ('seller_address_detail', ''),
  ('seller_postal_code', ''),
  ('seller_phone', ''),
  ('seller_registration', ''),
  ('seller_national_id', ''),
  ('bank_name', ''),
  ('bank_card', ''),
  ('invoice_footer', ''),
  ('store_logo_path', ''),
  ('store_stamp_path', ''),
  ('store_signature_path', ''),
  ('tax_enabled_default', 'false'),
  ('tax_mode_default', 'percent'),
  ('tax_value_default', '0'),
  ('discount_enabled_default', 'false'),
  ('discount_mode_default', 'percent'),
  ('discount_value_default', '0'),
  ('invoice_adjustments_enabled', 'false'),
  ('invoice_account_summary_mode', 'none'),
  ('currency_label', 'تومان'),
  ('currency_precision', '0'),
  ('currency_preset', 'toman');
CREATE INDEX IF NOT EXISTS idx_products_code ON products(code);
CREATE INDEX IF NOT EXISTS idx_products_name ON products(name);
CREATE INDEX IF NOT EXISTS idx_contacts_type ON contacts(type);
CREATE INDEX IF NOT EXISTS idx_documents_date ON documents(date);
CREATE INDEX IF NOT EXISTS idx_document_items_document ON document_items(document_id);
CREATE INDEX IF NOT EXISTS idx_document_items_product ON document_items(product_id);
CREATE INDEX IF NOT EXISTS idx_document_payments_document ON document_payments(document_id);
CREATE INDEX IF NOT EXISTS idx_stock_movements_product ON stock_movements(product_id);
CREATE INDEX IF NOT EXISTS idx_stock_movements_document ON stock_movements(document_id);
CREATE INDEX IF NOT EXISTS idx_expenses_date ON expenses(expense_date);
CREATE INDEX IF NOT EXISTS idx_expenses_category ON expenses(category_id);
CREATE INDEX IF NOT EXISTS idx_incomes_date ON incomes(income_date);
CREATE INDEX IF NOT EXISTS idx_incomes_category ON incomes(category_id);
CREATE INDEX IF NOT EXISTS idx_installment_sales_document ON installment_sales(document_id);
CREATE INDEX IF NOT EXISTS idx_installments_sale ON installments(installment_sale_id);
CREATE INDEX IF NOT EXISTS idx_installments_document ON installments(document_id);
CREATE INDEX IF NOT EXISTS idx_installments_due_date ON installments(due_date);
CREATE INDEX IF NOT EXISTS idx_installments_status ON installments(status);
CREATE INDEX IF NOT EXISTS idx_contact_manual_payments_contact ON contact_manual_payments(contact_id);
CREATE INDEX IF NOT EXISTS idx_contact_manual_payments_status ON contact_manual_payments(status);
CREATE INDEX IF NOT EXISTS idx_cheques_received_status ON cheques_received(status);
CREATE INDEX IF NOT EXISTS idx_cheques_received_due_date ON cheques_received(due_date);
CREATE INDEX IF NOT EXISTS idx_cheques_received_document ON cheques_received(document_id);
CREATE TABLE IF NOT EXISTS calendar_reminders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  event_date TEXT NOT NULL,
  title TEXT NOT NULL,
  description TEXT,
  event_type TEXT DEFAULT 'reminder',
  color TEXT DEFAULT '#1677ff',
  is_completed INTEGER DEFAULT 0,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_calendar_reminders_date ON calendar_reminders(event_date);
CREATE INDEX IF NOT EXISTS idx_calendar_reminders_type ON calendar_reminders(event_type);
CREATE INDEX IF NOT EXISTS idx_cheques_issued_status ON cheques_issued(status);
CREATE INDEX IF NOT EXISTS idx_cheques_issued_due_date ON cheques_issued(due_date);
CREATE INDEX IF NOT EXISTS idx_cheques_issued_document ON cheques_issued(document_id);
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  username TEXT UNIQUE NOT NULL,
  full_name TEXT,
  password_hash TEXT NOT NULL,
  is_active INTEGER DEFAULT 1,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS roles (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT UNIQUE NOT NULL,
  title TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS permissions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  key TEXT UNIQUE NOT NULL,
  title TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS role_permissions (
  role_id INTEGER NOT NULL,
  permission_id INTEGER NOT NULL,
  PRIMARY KEY(role_id, permission_id),
  FOREIGN KEY (role_id) REFERENCES roles(id) ON DELETE CASCADE,
  FOREIGN KEY (permission_id) REFERENCES permissions(id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS user_roles (
  user_id INTEGER NOT NULL,
  role_id INTEGER NOT NULL,
  PRIMARY KEY(user_id, role_id),
  FOREIGN KEY (user_id) REFERENCES users(id) ON DELETE CASCADE,
  FOREIGN KEY (role_id) REFERENCES roles(id) ON DELETE CASCADE
);
)SQL";

// manual_debts closes the main batch; the sequence runs the same text once more after the contact
// tags, where it changes nothing on a book that has the table.

const char* const kManualDebtsSql = R"SQL(
CREATE TABLE IF NOT EXISTS manual_debts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  contact_id INTEGER,
  contact_name TEXT,
  debt_type TEXT NOT NULL,
  amount INTEGER NOT NULL DEFAULT 0,
  remaining_amount INTEGER NOT NULL DEFAULT 0,
  issue_date TEXT NOT NULL,
  due_date TEXT,
  description TEXT,
  status TEXT DEFAULT 'active',
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_manual_debts_due_date ON manual_debts(due_date);
CREATE INDEX IF NOT EXISTS idx_manual_debts_type ON manual_debts(debt_type);
CREATE INDEX IF NOT EXISTS idx_manual_debts_status ON manual_debts(status);
)SQL";

// SMS and CRM.
const char* const kSmsCrmSql = R"SQL(
CREATE TABLE IF NOT EXISTS sms_settings (
  key TEXT PRIMARY KEY,
  value TEXT
);
CREATE TABLE IF NOT EXISTS sms_templates (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  body TEXT NOT NULL,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS sms_campaigns (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL,
  template_id INTEGER,
  message_text TEXT,
  status TEXT DEFAULT 'pending',
  recipient_count INTEGER DEFAULT 0,
  sent_count INTEGER DEFAULT 0,
  failed_count INTEGER DEFAULT 0,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  scheduled_at TEXT,
  FOREIGN KEY (template_id) REFERENCES sms_templates(id) ON DELETE SET NULL
);
CREATE TABLE IF NOT EXISTS sms_campaign_recipients (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  campaign_id INTEGER NOT NULL,
  contact_id INTEGER,
  phone TEXT NOT NULL,
  status TEXT DEFAULT 'pending',
  error_message TEXT,
  sent_at TEXT,
  FOREIGN KEY (campaign_id) REFERENCES sms_campaigns(id) ON DELETE CASCADE,
  FOREIGN KEY (contact_id) REFERENCES contacts(id) ON DELETE SET NULL
);
CREATE INDEX IF NOT EXISTS idx_sms_campaign_recipients_campaign ON sms_campaign_recipients(campaign_id);
CREATE TABLE IF NOT EXISTS sms_log (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  contact_id INTEGER,
  phone TEXT NOT NULL,
  message TEXT NOT NULL,
  direction TEXT DEFAULT 'outbound',
  status TEXT DEFAULT 'pending',
  campaign_id INTEGER,
  response TEXT,
  sent_at TEXT DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (contact_id) REFERENCES contacts(id) ON DELETE SET NULL,
  FOREIGN KEY (campaign_id) REFERENCES sms_campaigns(id) ON DELETE SET NULL
);
CREATE INDEX IF NOT EXISTS idx_sms_log_phone ON sms_log(phone);
CREATE INDEX IF NOT EXISTS idx_sms_log_campaign ON sms_log(campaign_id);
CREATE INDEX IF NOT EXISTS idx_sms_log_sent_at ON sms_log(sent_at);
CREATE TABLE IF NOT EXISTS crm_interactions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  contact_id INTEGER NOT NULL,
  interaction_type TEXT NOT NULL DEFAULT 'note',
  title TEXT,
  body TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  created_by INTEGER,
  FOREIGN KEY (contact_id) REFERENCES contacts(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_crm_interactions_contact ON crm_interactions(contact_id);
CREATE INDEX IF NOT EXISTS idx_crm_interactions_type ON crm_interactions(interaction_type);
CREATE TABLE IF NOT EXISTS crm_tasks (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  contact_id INTEGER,
  title TEXT NOT NULL,
  description TEXT,
  due_date TEXT,
  status TEXT DEFAULT 'pending',
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  created_by INTEGER,
  FOREIGN KEY (contact_id) REFERENCES contacts(id) ON DELETE SET NULL
);
CREATE INDEX IF NOT EXISTS idx_crm_tasks_due_date ON crm_tasks(due_date);
CREATE INDEX IF NOT EXISTS idx_crm_tasks_status ON crm_tasks(status);
CREATE INDEX IF NOT EXISTS idx_crm_tasks_contact ON crm_tasks(contact_id);
)SQL";

// Cheque books and print layouts.
const char* const kChequeBooksSql = R"SQL(
CREATE TABLE IF NOT EXISTS cheque_books (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  bank_name TEXT NOT NULL,
  branch_name TEXT,
  branch_code TEXT,
  c_series TEXT,
  start_cheque_num TEXT NOT NULL,
  start_sayadi_num TEXT,
  page_count INTEGER NOT NULL DEFAULT 25,
  account_number TEXT,
  sheba_number TEXT,
  card_number TEXT,
  account_holder TEXT,
  description TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_cheque_books_bank ON cheque_books(bank_name);
CREATE TABLE IF NOT EXISTS cheque_print_templates (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  width INTEGER DEFAULT 170,
  height INTEGER DEFAULT 85,
  items TEXT NOT NULL,
  is_default INTEGER DEFAULT 0,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
)SQL";

// Cost layers of the products and their allocations to document lines.
const char* const kCostLayersSql = R"SQL(
CREATE TABLE IF NOT EXISTS product_cost_layers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  product_id INTEGER NOT NULL,
  unit_cost INTEGER NOT NULL DEFAULT 0,
  quantity_initial REAL NOT NULL DEFAULT 0,
  quantity_remaining REAL NOT NULL DEFAULT 0,
  source_type TEXT NOT NULL DEFAULT 'initial',
  source_document_id INTEGER,
  suggested_sale_price INTEGER DEFAULT 0,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (product_id) REFERENCES products(id) ON DELETE CASCADE,
  FOREIGN KEY (source_document_id) REFERENCES documents(id) ON DELETE SET NULL
);
CREATE INDEX IF NOT EXISTS idx_cost_layers_product ON product_cost_layers(product_id);
CREATE INDEX IF NOT EXISTS idx_cost_layers_source_doc ON product_cost_layers(source_document_id);
CREATE TABLE IF NOT EXISTS document_item_cost_allocations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  document_item_id INTEGER NOT NULL,
  layer_id INTEGER NOT NULL,
  quantity REAL NOT NULL,
  unit_cost INTEGER NOT NULL DEFAULT 0,
  FOREIGN KEY (document_item_id) REFERENCES document_items(id) ON DELETE CASCADE,
  FOREIGN KEY (layer_id) REFERENCES product_cost_layers(id)
);
CREATE INDEX IF NOT EXISTS idx_cost_alloc_item ON document_item_cost_allocations(document_item_id);
CREATE INDEX IF NOT EXISTS idx_cost_alloc_layer ON document_item_cost_allocations(layer_id);
)SQL";

// The administrator's recovery codes.
const char* const kRecoveryCodesSql = R"SQL(
CREATE TABLE IF NOT EXISTS admin_recovery_codes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL,
  code_hash TEXT NOT NULL,
  used_at TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (user_id) REFERENCES users(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_admin_recovery_codes_user ON admin_recovery_codes(user_id);
)SQL";

// Financial accounts and their ledger.
const char* const kAccountsSql = R"SQL(
CREATE TABLE IF NOT EXISTS financial_accounts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  account_type TEXT NOT NULL DEFAULT 'bank',
  initial_balance INTEGER NOT NULL DEFAULT 0,
  balance INTEGER NOT NULL DEFAULT 0,
  bank_name TEXT,
  account_number TEXT,
  card_number TEXT,
  iban TEXT,
  branch_name TEXT,
  color TEXT,
  is_default INTEGER NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1,
  notes TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_financial_accounts_active ON financial_accounts(is_active);
CREATE TABLE IF NOT EXISTS account_ledger_entries (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account_id INTEGER NOT NULL,
  entry_date TEXT NOT NULL,
  amount INTEGER NOT NULL,
  direction TEXT NOT NULL,
  source_type TEXT NOT NULL,
  source_id INTEGER,
  counterparty_account_id INTEGER,
  description TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (account_id) REFERENCES financial_accounts(id) ON DELETE CASCADE,
  FOREIGN KEY (counterparty_account_id) REFERENCES financial_accounts(id) ON DELETE SET NULL
);
CREATE INDEX IF NOT EXISTS idx_account_ledger_account ON account_ledger_entries(account_id);
CREATE INDEX IF NOT EXISTS idx_account_ledger_date ON account_ledger_entries(entry_date);
)SQL";

// Transfers between accounts.
const char* const kTransfersSql = R"SQL(
CREATE TABLE IF NOT EXISTS account_transfers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  source_account_id INTEGER NOT NULL,
  destination_account_id INTEGER NOT NULL,
  amount INTEGER NOT NULL,
  transfer_date TEXT NOT NULL,
  description TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (source_account_id) REFERENCES financial_accounts(id),
  FOREIGN KEY (destination_account_id) REFERENCES financial_accounts(id)
);
CREATE INDEX IF NOT EXISTS idx_account_transfers_date ON account_transfers(transfer_date);
)SQL";

// Attachment records.
const char* const kAttachmentsSql = R"SQL(
CREATE TABLE IF NOT EXISTS attachments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  entity_type TEXT NOT NULL,
  entity_id INTEGER NOT NULL,
  file_name TEXT NOT NULL,
  stored_name TEXT NOT NULL,
  mime_type TEXT,
  size_bytes INTEGER NOT NULL DEFAULT 0,
  description TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_attachments_entity ON attachments(entity_type, entity_id);
)SQL";

// The attachment copies whose removal waits: noted in the transaction that deletes their rows, and
// forgotten once the copy is gone, so a removal cut off (the program killed while a backup was
// packing the copy, or just before the removal) is carried out at the next start.
const char* const kAttachmentRemovalsSql = R"SQL(
CREATE TABLE IF NOT EXISTS attachment_removals (
  stored_name TEXT PRIMARY KEY
);
)SQL";

// What each payment to a contact took from the contact's receipts, credits and payable debts, one
// row per item taken from, so that cancelling the payment can give every amount back. A row goes
// with its payment.
const char* const kPaymentConsumptionsSql = R"SQL(
CREATE TABLE IF NOT EXISTS contact_payment_consumptions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  payment_id INTEGER NOT NULL,
  consumed_kind TEXT NOT NULL,
  consumed_id INTEGER NOT NULL,
  amount INTEGER NOT NULL,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  FOREIGN KEY (payment_id) REFERENCES contact_manual_payments(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_contact_payment_consumptions_payment ON contact_payment_consumptions(payment_id);
)SQL";

// Rows without a remote_id stay out of the index, so there can be many of them, while two rows
// cannot share one remote_id. An upsert on remote_id has to repeat the WHERE clause for SQLite to
// match this partial index. The text has no closing semicolon because it serves both as a single
// statement and as the tail of kNotificationsSql, which adds one.
const char* const kNotificationsIndexSql =
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_notifications_remote_id ON notifications(remote_id) "
    "WHERE remote_id IS NOT NULL";

// Notifications. On a table older than remote_id the index fails here (ignored); the column and
// the index are added right after it.
const std::string kNotificationsSql = std::string(R"SQL(
CREATE TABLE IF NOT EXISTS notifications (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  level TEXT CHECK(level IN ('success', 'error', 'warning', 'info')) NOT NULL DEFAULT 'info',
  title TEXT NOT NULL,
  message TEXT,
  is_read INTEGER NOT NULL DEFAULT 0,
  remote_id INTEGER,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
)SQL") + kNotificationsIndexSql + ";";

// Copies the old address only into a blank detail row and only when there is text to copy. Without
// the EXISTS test an empty seller_address would be written over an empty detail again at each
// open. A NULL address fails the test too, since TRIM(NULL) != '' is not true. The statement
// updates and does not insert, so the seller_address_detail row must exist before it runs; the
// main schema's default settings provide it.
const char* const kSellerAddressFillSql =
    "UPDATE settings SET value = (SELECT value FROM settings WHERE key = 'seller_address' LIMIT 1) "
    "WHERE key = 'seller_address_detail' "
    "AND (value IS NULL OR TRIM(value) = '') "
    "AND EXISTS (SELECT 1 FROM settings WHERE key = 'seller_address' AND TRIM(value) != '')";

// A document's payment status, a blank one counting as unpaid.
const std::string kDocumentPaymentStatusSql = "COALESCE(NULLIF(TRIM(payment_status), ''), 'unpaid')";

// What a document's completed payments add up to.
const std::string kDocumentPaidSql =
    "COALESCE((SELECT SUM(dp.payment_amount) FROM document_payments dp "
    "WHERE dp.document_id = documents.id AND dp.status = 'completed'), 0)";

// Paid and remaining amounts of documents still owed, recomputed from their completed payments; a
// document whose figures are already right is left unwritten.
const std::string kRecomputeOpenDocumentsSql = "UPDATE documents SET remaining_amount = MAX(0, payable_amount - " +
                                               kDocumentPaidSql + "), paid_amount = " + kDocumentPaidSql + " WHERE " +
                                               kDocumentPaymentStatusSql + " IN ('partial', 'unpaid') " +
                                               "AND (remaining_amount IS NOT MAX(0, payable_amount - " +
                                               kDocumentPaidSql + ") OR paid_amount IS NOT " + kDocumentPaidSql + ")";

// For texts that hold several statements separated by semicolons, such as kChequeBooksSql. The
// function pointer stays null because the work is all in the SQL.
OpeningStep batch(const std::string& sql, OnError on_error, const char* name) {
  return OpeningStep{StepKind::Batch, on_error, sql, nullptr, name};
}
// For one SQL statement without a closing semicolon. The name is a short label for the step, and
// the error policy is chosen per call, since a failed fill and a failed table do not weigh the
// same.
OpeningStep statement(const std::string& sql, OnError on_error, const char* name) {
  return OpeningStep{StepKind::Statement, on_error, sql, nullptr, name};
}
// For work that plain SQL cannot express in one go, such as rebuilding a table. The SQL stays
// empty and the function receives the connection when the step runs.
OpeningStep routine(void (*fn)(Connection&), OnError on_error, const char* name) {
  return OpeningStep{StepKind::Routine, on_error, "", fn, name};
}

// Appends one tolerant add-column step per column of `table`, in the order given.
void add_columns(std::vector<OpeningStep>& steps, const char* table,
                 std::initializer_list<std::string> column_declarations) {
  // SQLite adds one column per ALTER TABLE, so a list of four declarations becomes four steps. For
  // products, "unit TEXT" gives ALTER TABLE products ADD COLUMN unit TEXT. A declaration that is
  // NOT NULL needs a non-null default, and one with REFERENCES must default to NULL while foreign
  // keys are on, otherwise SQLite refuses it.
  for (const std::string& decl : column_declarations) {
    // The tolerance for a column that is already there comes from the AddColumn kind, not from the
    // error policy. Fail covers the other errors, such as a missing table, and matches
    // add_column_if_missing, which swallows the duplicate-column error and rethrows the rest.
    steps.push_back(OpeningStep{StepKind::AddColumn, OnError::Fail,
                                std::string("ALTER TABLE ") + table + " ADD COLUMN " + decl, nullptr, "add column"});
  }
}

// The order of the pushes is the order of the opening, so a step belongs after the one that makes
// its table or column and before the ones that read it. The list is the same for a new file and an
// old book: on a new one most added columns are already in the CREATE text, on an old one the
// CREATE is skipped and the ALTER does the work. New steps must also leave a current book
// unwritten, which is why the fills carry conditions that stop matching once they have run.
std::vector<OpeningStep> build_opening_steps() {
  std::vector<OpeningStep> s;
  // Used where later steps or the program need the result, such as the main tables and the rebuild
  // routines.
  const OnError fail = OnError::Fail;
  // Used where a book can do without the step, and where failure is the normal case. The first
  // step below shows it: on a new file contacts does not exist yet, on a current book the column
  // is a duplicate, and only an old book without contacts.type is changed by it.
  const OnError ignore = OnError::Ignore;

  // contacts.type comes before the main batch, which indexes it.
  s.push_back(statement("ALTER TABLE contacts ADD COLUMN type TEXT DEFAULT 'customer'", ignore, "contacts.type"));
  // CREATE TABLE IF NOT EXISTS skips an existing table whole and adds no column to it, so a column
  // put into the CREATE text needs an add-column step below as well, and an index in this batch
  // may only name columns that the oldest table already has. The default settings go in with
  // INSERT OR IGNORE, so a theme the user changed to another value stays. SQLite accepts a
  // reference to a table not made yet, which lets imprest_periods name financial_accounts before
  // the accounts batch.
  s.push_back(batch(std::string(kMainSchemaSql) + kManualDebtsSql, fail, "main schema"));
  // Placed after the main batch because the users, roles and permissions tables are made at the
  // end of it.
  s.push_back(batch(access_seed_script(), fail, "access seed"));

  // Columns later versions added to expenses, document lines, products and documents.
  add_columns(s, "expenses", {"imprest_period_id INTEGER"});
  // The CREATE text of document_items already has note, so this step matters only to older books.
  // Other columns are declared in the add-column steps alone, such as expenses.imprest_period_id
  // and documents.adjustment_scope, and for those a new database depends on the step too.
  add_columns(s, "document_items", {"note TEXT"});
  // Products that exist when a column is added read its default, so an old product counts as a
  // 'good' with a sale price of 0, while unit and location read NULL.
  add_columns(s, "products",
              {"unit TEXT", "location TEXT", "item_type TEXT DEFAULT 'good'", "sale_price INTEGER DEFAULT 0"});
  // line_total: added together with the totals of existing lines (see ensure_line_total_column).
  s.push_back(routine(&ensure_line_total_column, fail, "document_items.line_total"));
  // Documents that exist when these columns are added read the defaults: an invoice paid in cash,
  // with tax and discount switched off and the amounts at 0. The on and off switches are the texts
  // 'true' and 'false', not integers, so a comparison with 1 or 0 would not match them.
  add_columns(
      s, "documents",
      {"invoice_number TEXT", "subtotal INTEGER DEFAULT 0", "tax_enabled TEXT DEFAULT 'false'",
       "tax_mode TEXT DEFAULT 'percent'", "tax_rate REAL DEFAULT 0", "tax_value INTEGER DEFAULT 0",
       "discount_enabled TEXT DEFAULT 'false'", "discount_mode TEXT DEFAULT 'percent'", "discount_rate REAL DEFAULT 0",
       "discount_value INTEGER DEFAULT 0", "payable_amount INTEGER DEFAULT 0", "currency_label TEXT DEFAULT 'تومان'",
       "currency_precision INTEGER DEFAULT 0", "adjustment_scope TEXT DEFAULT 'invoice'",
       "invoice_kind TEXT DEFAULT 'invoice'", "payment_type TEXT DEFAULT 'cash'"});
  // Now that invoice_number exists on every documents table, its index can be made.
  s.push_back(statement("CREATE INDEX IF NOT EXISTS idx_documents_invoice_number ON documents(invoice_number)", fail,
                        "idx_documents_invoice_number"));

  // A document without a payment type was paid in cash.
  s.push_back(
      statement("UPDATE documents SET payment_type = 'cash' WHERE payment_type IS NULL OR TRIM(payment_type) = ''",
                ignore, "fill payment_type"));
  // The contacts' address and registration fields.
  add_columns(s, "contacts",
              {"economic_number TEXT", "national_id TEXT", "province TEXT", "city TEXT", "address_detail TEXT",
               "postal_code TEXT", "registration_number TEXT", "phone_fax TEXT"});
  // Older contacts' address, phone and kind carried into the newer columns.
  s.push_back(
      statement("UPDATE contacts SET address_detail = address WHERE (address_detail IS NULL OR "
                "TRIM(address_detail) = '') AND address IS NOT NULL AND TRIM(address) != ''",
                ignore, "fill address_detail"));
  // Both conditions are needed: the first protects a phone_fax that holds text, the second keeps a
  // contact without a phone from being rewritten with another blank at each open. After one run a
  // contact either has a phone_fax or has nothing to copy, so the statement matches no row. A
  // phone_fax that becomes blank later is filled again at the next open while phone still holds
  // text.
  s.push_back(
      statement("UPDATE contacts SET phone_fax = phone WHERE (phone_fax IS NULL OR TRIM(phone_fax) = '') "
                "AND phone IS NOT NULL AND TRIM(phone) != ''",
                ignore, "fill phone_fax"));
  // A row that predates the column already reads 'customer' from the default, so this catches the
  // rows in which NULL or blanks were stored explicitly.
  s.push_back(statement("UPDATE contacts SET type = 'customer' WHERE type IS NULL OR TRIM(type) = ''", ignore,
                        "fill contacts.type"));
  // The seller settings later versions introduced.
  s.push_back(routine(&seed_seller_settings, ignore, "seller settings"));
  // The seller's address carried into its newer setting.
  s.push_back(statement(kSellerAddressFillSql, ignore, "fill seller_address_detail"));
  // Blank kinds and types take their defaults.
  s.push_back(
      statement("UPDATE documents SET invoice_kind = 'invoice' WHERE invoice_kind IS NULL OR TRIM(invoice_kind) = ''",
                ignore, "fill invoice_kind"));
  // On a table made by the main schema only a NULL can need this, because a NULL passes the CHECK
  // on item_type while an empty text does not. A column added by ALTER has no CHECK and may hold
  // either.
  s.push_back(statement("UPDATE products SET item_type = 'good' WHERE item_type IS NULL OR TRIM(item_type) = ''",
                        ignore, "fill item_type"));
  // Both old directions become 'sale', whichever way they pointed; other types stay as they are.
  // It has to come before document_type is filled from type, or a row with a blank document_type
  // would take over 'out' or 'in'.
  s.push_back(
      statement("UPDATE documents SET type = 'sale' WHERE type IN ('out', 'in')", ignore, "fill documents.type"));
  // Only a missing total is computed: a line whose total is 0 on purpose keeps it.
  s.push_back(
      statement("UPDATE document_items SET line_total = CAST(ROUND(quantity * unit_price) AS INTEGER) "
                "WHERE line_total IS NULL AND CAST(ROUND(quantity * unit_price) AS INTEGER) IS NOT NULL",
                ignore, "fill line_total"));
  // The oldest documents table is rebuilt.
  s.push_back(routine(&migrate_documents_table, fail, "rebuild documents"));
  // The documents' type, status and payment columns ...
  add_columns(s, "documents",
              {"document_type TEXT DEFAULT 'sale'", "status TEXT DEFAULT 'confirmed'", "paid_amount INTEGER DEFAULT 0",
               "remaining_amount INTEGER DEFAULT 0", "payment_method TEXT DEFAULT 'cash'",
               "payment_status TEXT DEFAULT 'paid'", "due_date TEXT", "internal_notes TEXT"});
  // ... filled from the older columns where blank.
  s.push_back(
      statement("UPDATE documents SET document_type = COALESCE(NULLIF(TRIM(type), ''), 'sale') "
                "WHERE document_type IS NULL OR TRIM(document_type) = ''",
                ignore, "fill document_type"));
  // Like the other defaults, this reaches only rows where NULL or blanks were stored; documents
  // that got the column from the step above already read 'confirmed'.
  s.push_back(statement("UPDATE documents SET status = 'confirmed' WHERE status IS NULL OR TRIM(status) = ''", ignore,
                        "fill status"));
  // Documents still owed are recomputed further on, and paid ones then owe nothing, so this fill
  // leaves out what those steps would only overwrite: filling them here would rewrite the same rows
  // at every open, and an open with nothing to change must write nothing.
  s.push_back(
      statement("UPDATE documents SET remaining_amount = payable_amount "
                "WHERE (remaining_amount IS NULL OR remaining_amount = 0) AND payable_amount > 0 "
                "AND " +
                    kDocumentPaymentStatusSql +
                    " NOT IN ('partial', 'unpaid') "
                    "AND NOT (" +
                    kDocumentPaymentStatusSql + " = 'paid' AND remaining_amount = 0)",
                ignore, "fill remaining_amount"));
  // Customer codes, purchase prices and the instalment profit method.
  add_columns(s, "contacts", {"customer_code TEXT"});
  // Not part of the CREATE text of products, so a new database gets the column here as well. A
  // product without a recorded purchase price reads 0, not NULL.
  add_columns(s, "products", {"purchase_price INTEGER DEFAULT 0"});
  // The default is the same as in the CREATE text, so a sale older than the column is read as
  // 'simple' just like one saved without a method. The two texts have to change together.
  add_columns(s, "installment_sales", {"profit_method TEXT DEFAULT 'simple'"});
  // The one-time stock repair.
  s.push_back(routine(&run_stock_repair_once, fail, "stock repair"));
  // Line discounts and taxes, who created each record, and the contacts' older JSON tag list.
  add_columns(s, "document_items",
              {"discount_rate REAL DEFAULT 0", "discount_value INTEGER DEFAULT 0", "tax_rate REAL DEFAULT 0",
               "tax_value INTEGER DEFAULT 0"});
  // Records made before this column hold NULL, meaning no known creator. No foreign key ties the
  // value to users here or on the four tables below, so deleting a user is not refused because of
  // it and leaves the old id in place.
  add_columns(s, "documents", {"created_by INTEGER"});
  add_columns(s, "products", {"created_by INTEGER"});
  add_columns(s, "contacts", {"created_by INTEGER"});
  add_columns(s, "expenses", {"created_by INTEGER"});
  add_columns(s, "incomes", {"created_by INTEGER"});
  // The empty JSON list is the default, so a contact without tags reads as a list and not as NULL.
  // The column has to exist before the tag routine that follows, on a new database too, since the
  // CREATE text of contacts does not have it.
  add_columns(s, "contacts", {"tags TEXT DEFAULT '[]'"});
  // The older JSON tags moved into tag links.
  s.push_back(routine(&migrate_contact_tags, fail, "contact tags"));
  // The manual debts' table once more (see kManualDebtsSql).
  s.push_back(batch(kManualDebtsSql, fail, "manual debts"));
  // The expense a debt was recorded from, so that the expense's money leaves the accounts once.
  add_columns(s, "manual_debts", {"expense_id INTEGER"});
  // Has to follow the column it indexes, which kManualDebtsSql does not declare. Only debts
  // recorded from an expense enter the index, so it stays small where most debts stand on their
  // own, and a search such as expense_id = ? can still use it, because equality already rules out
  // NULL.
  s.push_back(
      statement("CREATE INDEX IF NOT EXISTS idx_manual_debts_expense ON manual_debts(expense_id) "
                "WHERE expense_id IS NOT NULL",
                ignore, "idx_manual_debts_expense"));
  // SMS and CRM, with the interactions' reminder columns.
  s.push_back(batch(kSmsCrmSql, fail, "sms and crm"));
  // These two columns are declared here only, so the batch above never creates them, whatever the
  // age of the book. reminder_enabled starts at 0, which leaves existing interactions without a
  // reminder.
  add_columns(s, "crm_interactions", {"next_contact_date TEXT", "reminder_enabled INTEGER DEFAULT 0"});
  // Kept out of kSmsCrmSql because next_contact_date does not exist yet when that batch runs;
  // inside it, the index would fail the batch, and that batch is not allowed to fail.
  s.push_back(
      statement("CREATE INDEX IF NOT EXISTS idx_crm_interactions_next_contact ON crm_interactions(next_contact_date)",
                ignore, "idx_crm_interactions_next_contact"));
  // Cheque books, and the cheques' newer columns.
  s.push_back(batch(kChequeBooksSql, fail, "cheque books"));
  // The numbers are TEXT like the existing cheque_number, so leading zeros survive; a column with
  // INTEGER affinity would turn '0012' into 12.
  add_columns(s, "cheques_received", {"sayadi_number TEXT", "serial_number TEXT", "branch_code TEXT"});
  // The issued side gets two columns the received side does not get here: payee_national_id, and
  // cheque_book_id, which links a cheque to its book. account_holder is also new on this side
  // only, because cheques_received declares it in its CREATE text. cheque_book_id has no foreign
  // key, so the database does not clear it when a book is deleted.
  add_columns(s, "cheques_issued",
              {"sayadi_number TEXT", "serial_number TEXT", "branch_code TEXT", "payee_national_id TEXT",
               "cheque_book_id INTEGER", "account_holder TEXT"});
  // Comes after cheque_book_id is added, since an index cannot name a column the table lacks.
  // Without the index, finding the cheques of one book reads the whole table but gives the same
  // answer.
  s.push_back(statement("CREATE INDEX IF NOT EXISTS idx_cheques_issued_book ON cheques_issued(cheque_book_id)", ignore,
                        "idx_cheques_issued_book"));
  // Paid documents owe nothing; open ones get their paid and remaining amounts recomputed.
  s.push_back(
      statement("UPDATE documents SET remaining_amount = 0 "
                "WHERE " +
                    kDocumentPaymentStatusSql + " = 'paid' AND remaining_amount > 0",
                ignore, "fill paid remaining_amount"));
  // Only documents whose status is partial, unpaid or blank are recomputed. With 1000 payable and
  // completed payments of 300 and 200, paid becomes 500 and remaining 500; a payment with another
  // status does not count. Payments of 1200 give paid 1200 and remaining 0, because MAX stops the
  // remainder from going negative. The comparison uses IS NOT so that a stored NULL counts as
  // different, where != would yield NULL and skip the row. payment_status itself is not changed.
  s.push_back(statement(kRecomputeOpenDocumentsSql, ignore, "recompute open documents"));
  // The default cheque print layout.
  s.push_back(routine(&seed_default_cheque_template, ignore, "cheque template"));
  // Cost layers and the suggested sale prices.
  s.push_back(batch(kCostLayersSql, fail, "cost layers"));
  // Neither column is in the CREATE text of document_items, so new databases rely on this step
  // too. Lines saved before the columns existed read a cost and a suggested price of 0.
  add_columns(s, "document_items", {"unit_cost INTEGER DEFAULT 0", "suggested_sale_price INTEGER DEFAULT 0"});
  // The CREATE text in the cost layers batch has this column, so the step serves layer tables made
  // before it was added. It must come before the fill below, which reads and writes it.
  add_columns(s, "product_cost_layers", {"suggested_sale_price INTEGER DEFAULT 0"});
  // A layer at 0 or NULL takes its product's sale price: with a price of 1500 it becomes 1500 and
  // is then left alone, even if the product's price changes later. When the product's price is
  // also 0, the second condition finds 0 equal to 0 and skips the row; without it, layers of
  // unpriced products would be rewritten at each open. A layer left at 0 is filled at the first
  // open after its product gets a price.
  s.push_back(
      statement("UPDATE product_cost_layers SET suggested_sale_price = (SELECT COALESCE(p.sale_price, 0) "
                "FROM products p WHERE p.id = product_cost_layers.product_id) "
                "WHERE COALESCE(suggested_sale_price, 0) = 0 AND suggested_sale_price IS NOT "
                "(SELECT COALESCE(p.sale_price, 0) FROM products p WHERE p.id = product_cost_layers.product_id)",
                ignore, "fill suggested_sale_price"));
  // Recovery codes, the accounts and their ledger, the accounts permission and the cash box.
  s.push_back(batch(kRecoveryCodesSql, ignore, "recovery codes"));
  // Must be in place before the account_id columns below are used. With foreign keys on, SQLite
  // refuses writes to a table whose referenced table does not exist, and imprest_periods, the
  // payments, the expenses and the incomes all refer to financial_accounts. That is the reason a
  // failure here is not ignored.
  s.push_back(batch(kAccountsSql, fail, "accounts"));
  // A separate script from the access seed, placed beside the tables it belongs to. It needs the
  // permissions table of the main batch, and its failure does not keep the book from opening.
  s.push_back(batch(accounts_permission_script(), ignore, "accounts permission"));
  // Needs financial_accounts, so it cannot move above the accounts batch. A book where the cash
  // box cannot be made still opens.
  s.push_back(routine(&seed_default_cash_account, ignore, "cash account"));
  // The account of every money record and cheque, and the received cheques' transfer columns.
  add_columns(s, "document_payments", {"account_id INTEGER REFERENCES financial_accounts(id)"});
  // The two declarations follow SQLite's opposite rules for added columns: account_id refers to
  // another table, so it has to start as NULL, while is_auto_credit is NOT NULL, so it has to
  // bring a default. Payments from before this step are tied to no account and are not automatic
  // credits.
  add_columns(s, "contact_manual_payments",
              {"account_id INTEGER REFERENCES financial_accounts(id)", "is_auto_credit INTEGER NOT NULL DEFAULT 0"});
  // Records saved before the accounts existed keep NULL here, so a sum per account leaves them out
  // unless it handles NULL itself. The reference has no ON DELETE action, so deleting an account
  // that an expense still names is refused while foreign keys are on.
  add_columns(s, "expenses", {"account_id INTEGER REFERENCES financial_accounts(id)"});
  add_columns(s, "incomes", {"account_id INTEGER REFERENCES financial_accounts(id)"});
  // The cheque tables already keep cashed_date, cashed_bank and cashed_reference as plain text;
  // this adds a link to a real account, and NULL stays valid for a cheque that has none.
  add_columns(s, "cheques_received", {"cashed_account_id INTEGER REFERENCES financial_accounts(id)"});
  add_columns(s, "cheques_issued", {"cashed_account_id INTEGER REFERENCES financial_accounts(id)"});
  // The contact and the document of a transfer are real references, so the database refuses to
  // delete either while a cheque points to it. transferred_payment_id is a bare integer with
  // transferred_payment_kind beside it: the database does not check it and does not clear it when
  // the payment goes, so code that deletes the payment has to see to the cheque.
  add_columns(s, "cheques_received",
              {"status_note TEXT", "transferred_to TEXT", "transferred_date TEXT",
               "transferred_to_contact_id INTEGER REFERENCES contacts(id)",
               "transferred_document_id INTEGER REFERENCES documents(id)", "transferred_payment_id INTEGER",
               "transferred_payment_kind TEXT"});
  // The issued cheques get the note alone; the transfer columns above are for received cheques.
  add_columns(s, "cheques_issued", {"status_note TEXT"});
  // Both columns are also in the CREATE text of document_payments and are repeated for older
  // tables. They must exist before the index on manual_payment_id near the end of this list. With
  // no ON DELETE action, a manual payment cannot be deleted while an invoice payment still refers
  // to it, so the invoice payments have to go or be unlinked first.
  add_columns(s, "document_payments",
              {"installment_id INTEGER REFERENCES installments(id)",
               "manual_payment_id INTEGER REFERENCES contact_manual_payments(id)"});
  // Refers to the same table: a manual payment can point to another one as its source, and NULL
  // means it has none. A source cannot be deleted before the rows that point to it, because the
  // reference has no ON DELETE action.
  add_columns(s, "contact_manual_payments", {"batch_source_id INTEGER REFERENCES contact_manual_payments(id)"});
  // What payments to contacts consumed, kept for their cancellation.
  s.push_back(batch(kPaymentConsumptionsSql, fail, "payment consumptions"));
  // Only this step declares products.note, so a new database depends on it as well. It has no
  // default, so readers have to expect NULL.
  add_columns(s, "products", {"note TEXT"});
  // Already in the CREATE text of documents, repeated here for tables made without it. Older
  // documents read NULL, which means that no branding was stored with them.
  add_columns(s, "documents", {"seller_branding TEXT"});
  // Transfers, attachments and notifications.
  s.push_back(batch(kTransfersSql, ignore, "account transfers"));
  // The pair entity_type and entity_id carries no foreign key, so deleting the record an
  // attachment belongs to does not remove the attachment row; the deleting code has to do it. The
  // index covers both columns in that order, so a search by entity_id alone gains little from it.
  s.push_back(batch(kAttachmentsSql, ignore, "attachments"));
  // stored_name is the primary key, so a copy can wait for removal only once, and a second plain
  // insert of the same name is an error unless the statement allows for it.
  s.push_back(batch(kAttachmentRemovalsSql, ignore, "attachment removals"));
  // Ignoring the failure is required, not just lenient: on a notifications table without remote_id
  // the CREATE TABLE is skipped and the index then fails, and with the other policy such a book
  // would stop here, before the next step could add the column.
  s.push_back(batch(kNotificationsSql, ignore, "notifications"));
  // Must stand between the batch and the index: this is where an older table gains the column that
  // the index needs.
  add_columns(s, "notifications", {"remote_id INTEGER"});
  // Does nothing where the batch has already made the index. A column added just above is NULL on
  // all existing rows, and those are outside the partial index, so no duplicates can make this
  // fail on an older table.
  s.push_back(statement(kNotificationsIndexSql, fail, "idx_notifications_remote_id"));
  // The contacts' phone and bank-account lists, and the incomes' imprest period.
  add_columns(s, "contacts", {"phones TEXT DEFAULT '[]'", "bank_accounts TEXT DEFAULT '[]'"});
  // The counterpart of the same column on expenses, and likewise missing from the CREATE text. It
  // has no REFERENCES clause, so the link to a period is kept by the program and not by the
  // database.
  add_columns(s, "incomes", {"imprest_period_id INTEGER"});
  // Each record's day beside its date: filled where a book lacks it (an older book, or rows written
  // by a program that does not keep it), and indexed once filled, so a first fill of a large book
  // does not also keep the index row by row. A book where either cannot be done still opens: its
  // readers then work the day out from the date.
  for (const CashflowTable* side : {&kExpenseTable, &kIncomeTable}) {
    // A std::string copy, so that the SQL pieces below can be joined with +.
    const std::string column = side->day_column;
    add_columns(s, side->table(), {column + " TEXT"});
    // The fill matches only NULL, and stored_day_sql does not produce NULL, so a row is filled
    // once at most. A date that yields no day gets an empty text and is left alone afterwards; if
    // NULL were stored for it, the row would be rewritten at each open. A row whose date is
    // changed later is not caught here, so the code that changes a date must write the day as
    // well.
    s.push_back(statement(std::string("UPDATE ") + side->table() + " SET " + column + " = " +
                              stored_day_sql(side->date_column) + " WHERE " + column + " IS NULL",
                          ignore, side->day_column));
    // An empty day is indexed like any other text and sorts before the real days, so a range with
    // a lower bound leaves those rows out.
    s.push_back(statement(
        std::string("CREATE INDEX IF NOT EXISTS ") + side->day_index + " ON " + side->table() + "(" + column + ")",
        ignore, side->day_index));
  }
  // The highest number of each series, found through an index. A book where one cannot be made
  // still opens; its numbers are then found by reading the table.
  for (const NumberedSeries* series : {&expense_numbers(), &income_numbers(), &imprest_period_numbers()}) {
    // The three series share one index text and differ only in table, column, prefix and index
    // name. Their tables come from the main batch, so the number columns exist by now.
    s.push_back(statement(number_index_sql(*series), ignore, series->index));
  }
  // The total of the pending expenses, which the first screen shows, reads the pending rows alone,
  // with their amounts, where it read the whole table.
  const std::string pending_where = " WHERE " + pending_expenses_condition();
  // SQLite uses a partial index only when the query's own condition implies the one in the index,
  // so the query for the pending total should take its condition from pending_expenses_condition
  // as well. Both the status and the amount are in the index, which lets the sum run without
  // fetching table rows.
  s.push_back(statement(
      "CREATE INDEX IF NOT EXISTS idx_expenses_pending ON expenses(payment_status, total_amount)" + pending_where,
      ignore, "idx_expenses_pending"));
  // A contact's statement, its summary and the contact list read these tables by the contact (and
  // the invoice payments by the manual payment they settle); without an index each read scans the
  // whole table, once per contact in the list.
  static const char* const kContactIndexes[][2] = {
      // The contact list's first page in its stored order (by name, then id) is read from the
      // index's first rows instead of sorting every contact.
      {"idx_contacts_name", "CREATE INDEX IF NOT EXISTS idx_contacts_name ON contacts(name)"},
      {"idx_documents_contact", "CREATE INDEX IF NOT EXISTS idx_documents_contact ON documents(contact_id)"},
      {"idx_cheques_received_contact",
       "CREATE INDEX IF NOT EXISTS idx_cheques_received_contact ON cheques_received(contact_id)"},
      {"idx_cheques_issued_contact",
       "CREATE INDEX IF NOT EXISTS idx_cheques_issued_contact ON cheques_issued(contact_id)"},
      {"idx_manual_debts_contact", "CREATE INDEX IF NOT EXISTS idx_manual_debts_contact ON manual_debts(contact_id)"},
      {"idx_document_payments_manual_payment",
       "CREATE INDEX IF NOT EXISTS idx_document_payments_manual_payment ON document_payments(manual_payment_id)"},
      // What the payments to a contact took of each receipt, credit and debt, read with its line.
      {"idx_contact_payment_consumptions_consumed",
       "CREATE INDEX IF NOT EXISTS idx_contact_payment_consumptions_consumed "
       "ON contact_payment_consumptions(consumed_id, consumed_kind)"},
      // The two sums of each manual payment's line (what its money took back and paid, what payments
      // took of it) and the sum of each debt's line, read from the index alone, with the amounts,
      // instead of fetching each row of the table.
      {"idx_contact_payment_consumptions_payment_amount",
       "CREATE INDEX IF NOT EXISTS idx_contact_payment_consumptions_payment_amount "
       "ON contact_payment_consumptions(payment_id, consumed_kind, amount)"},
      {"idx_contact_payment_consumptions_consumed_amount",
       "CREATE INDEX IF NOT EXISTS idx_contact_payment_consumptions_consumed_amount "
       "ON contact_payment_consumptions(consumed_id, consumed_kind, amount)"},
  };
  // Each pair is the step's label and its statement. An index can be added to the table above as
  // long as its table and columns exist by this point in the sequence. A failure is ignored,
  // because a missing index makes a read slower but does not change its result.
  for (const auto& [name, sql] : kContactIndexes) s.push_back(statement(sql, ignore, name));
  // The category tables' rebuild and the default categories.
  s.push_back(routine(&migrate_expense_categories, fail, "expense categories"));
  // The income side has its own table and its own routine, and a failure in either stops the
  // opening, since the seeding below writes to both tables.
  s.push_back(routine(&migrate_income_categories, fail, "income categories"));
  // Runs after both rebuilds, so the defaults go into the tables in their final form.
  s.push_back(routine(&seed_default_categories, fail, "default categories"));
  return s;
}

}  // namespace

// The values are the table, its number column, the prefix and the name of the index. The prefix
// must be exactly four characters, because the SQL built from a series compares the first four and
// reads the number from the fifth on. The static object lives as long as the program, so its
// address can be kept, as the opening steps do while building.
const NumberedSeries& imprest_period_numbers() {
  static const NumberedSeries series{"imprest_periods", "period_number", "IMP-", "idx_imprest_periods_number_value"};
  return series;
}

// The status is written into the text as a quoted literal instead of being bound, so that a query
// and the partial index idx_expenses_pending carry the same expression. Changing this text also
// means replacing the index on existing books, since IF NOT EXISTS looks only at the name.
std::string pending_expenses_condition() { return "payment_status = " + sql_quoted(kCashflowPending); }

// date_sql is a piece of SQL, usually a column name, and goes into the text as it is, so it must
// not be a raw value. record_day is not built into SQLite and has to be registered on the
// connection that runs this. Where it gives NULL, the stored day is an empty text, which tells a
// day that cannot be worked out from one not filled yet.
std::string stored_day_sql(const std::string& date_sql) { return "COALESCE(record_day(" + date_sql + "), '')"; }

// True for a number that has the prefix followed by digits only and whose value leaves room below
// the 64-bit limit. 'IMP-0042' passes: the prefix matches, the length is 8, the digits are '0042'
// and the significant part '42' has 2 of at most 19 digits. 'IMP-' fails on its length and
// 'IMP-12a' on the GLOB test, so texts typed by hand in another form do not disturb the series.
std::string number_in_use_condition(const NumberedSeries& s) {
  const std::string col = s.column;
  // substr counts from 1, so position 5 is the first character after a four-character prefix.
  const std::string digits = "substr(" + col + ", 5)";
  // Leading zeros are dropped before the length test, so that a heavily padded number is judged by
  // its value and not by its width. For 'IMP-000' nothing is left, the length is 0, and the number
  // passes with the value 0.
  const std::string significant = "ltrim(" + digits + ", '0')";
  // A number with fewer than 19 significant digits fits in 64 bits. With exactly 19, both sides
  // have the same length, so comparing them as text gives the numeric order and no cast can
  // overflow. 9223372036854775806 passes while 9223372036854775807 does not, so adding 1 to the
  // highest accepted number still fits in a signed 64-bit integer.
  return "substr(" + col + ", 1, 4) = '" + s.prefix + "' AND length(" + col + ") > 4 AND " + digits +
         " NOT GLOB '*[^0-9]*' AND (length(" + significant + ") < 19 OR (length(" + significant + ") = 19 AND " +
         significant + " < '9223372036854775807'))";
}

// Turns 'IMP-0042' into 42. It is meaningful only together with number_in_use_condition, since
// CAST gives 0 for text that does not start with a number. The index and the query must use the
// same expression for SQLite to match them, so both take it from here.
std::string number_value_expression(const NumberedSeries& s) {
  return "CAST(substr(" + std::string(s.column) + ", 5) AS INTEGER)";
}

// An index on the numeric value, limited to the rows that count as numbers of the series. If the
// expression or the condition changes, the series needs a new index name or the old index must be
// dropped: IF NOT EXISTS would keep the old one, and the changed query would no longer match it.
std::string number_index_sql(const NumberedSeries& s) {
  return "CREATE INDEX IF NOT EXISTS " + std::string(s.index) + " ON " + s.table + "(" + number_value_expression(s) +
         ") WHERE " + number_in_use_condition(s);
}

// MAX works on the numeric value, so IMP-100 ranks above IMP-99, which a comparison of the texts
// would get the wrong way round. With no number in use the result is 0, not NULL, so a caller can
// add 1 in both cases. The table and column names go into the SQL unquoted, so a series must be
// built from names fixed in the code.
std::string highest_number_sql(const NumberedSeries& s) {
  return "SELECT COALESCE(MAX(" + number_value_expression(s) + "), 0) FROM " + s.table + " WHERE " +
         number_in_use_condition(s);
}

// The list is built on the first call and kept for the life of the program; C++ makes that first
// initialization safe when several threads arrive at once. Callers share one constant list and run
// it from front to back.
const std::vector<OpeningStep>& opening_steps() {
  static const std::vector<OpeningStep> steps = build_opening_steps();
  return steps;
}

// The names that may be joined into SQL text by the helpers below. A new table has to be added
// here as well as to the opening steps; otherwise table_column_names and table_is_empty throw for
// it even though it exists.
const std::vector<std::string>& known_tables() {
  static const std::vector<std::string> tables = {"settings",
                                                  "active_sessions",
                                                  "users",
                                                  "roles",
                                                  "permissions",
                                                  "role_permissions",
                                                  "user_roles",
                                                  "admin_recovery_codes",
                                                  "notifications",
                                                  "calendar_reminders",
                                                  "attachments",
                                                  "attachment_removals",
                                                  "crm_interactions",
                                                  "crm_tasks",
                                                  "sms_settings",
                                                  "sms_templates",
                                                  "sms_campaigns",
                                                  "sms_campaign_recipients",
                                                  "sms_log",
                                                  "products",
                                                  "documents",
                                                  "document_items",
                                                  "document_payments",
                                                  "stock_movements",
                                                  "import_meta",
                                                  "product_cost_layers",
                                                  "document_item_cost_allocations",
                                                  "cheques_received",
                                                  "cheques_issued",
                                                  "cheque_books",
                                                  "cheque_print_templates",
                                                  "installment_sales",
                                                  "installments",
                                                  "expense_categories",
                                                  "income_categories",
                                                  "expenses",
                                                  "incomes",
                                                  "imprest_periods",
                                                  "financial_accounts",
                                                  "account_ledger_entries",
                                                  "account_transfers",
                                                  "contacts",
                                                  "tags",
                                                  "contact_tags",
                                                  "contact_manual_payments",
                                                  "manual_debts",
                                                  "contact_payment_consumptions"};
  return tables;
}

// The comparison is exact, so 'Products' is not known although SQLite itself ignores the case of
// table names. The list is short enough for a linear search.
bool is_known_table(std::string_view name) {
  const auto& t = known_tables();
  return std::find(t.begin(), t.end(), name) != t.end();
}

namespace {

// A table name cannot be bound as a parameter and has to be joined into the SQL text. Checking it
// against the fixed list first means that the joined text is one of our own names, without quotes,
// spaces or further SQL in it.
void require_known_table(std::string_view table) {
  if (!is_known_table(table)) throw AppError("unknown table: " + std::string(table), ErrorKind::Other);
}

}  // namespace

// Changes only the letters A to Z and does not consult the locale, so the bytes of Persian text in
// UTF-8 pass through unchanged. Used where names and messages are compared without regard to case.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// SQLite has no ADD COLUMN IF NOT EXISTS, so the statement is simply tried and one particular
// failure counts as success. A second call with the same text therefore changes nothing.
void add_column_if_missing(Connection& conn, const std::string& alter_sql) {
  try {
    conn.execute(alter_sql);
  } catch (const AppError& e) {
    // Depends on the wording of SQLite's message and on AppError carrying it in what(). If an
    // error wrapper replaced that text, opening a current database would fail at its first column
    // that already exists.
    if (ascii_lower(e.what()).find("duplicate column name") != std::string::npos) return;
    // Everything else, such as a missing table or a malformed declaration, goes on to the caller
    // as the original exception.
    throw;
  }
}

std::vector<std::string> table_column_names(Connection& conn, std::string_view table) {
  require_known_table(table);
  return conn.query_rows("PRAGMA table_info(" + std::string(table) + ")", {}, map_column_name_row);
}

// Lets a migration read a column that older tables may lack. With the columns 'ID' and 'Name',
// asking for 'name' gives 'name', and asking for 'code' gives the fallback.
std::string pick_column_name(const std::vector<std::string>& columns, std::string_view name,
                             std::string_view fallback) {
  // Lowered once before the loop; the table's names are lowered one by one as they are compared.
  const std::string wanted = ascii_lower(name);
  for (const std::string& c : columns) {
    // The caller's spelling is returned, not the table's. SQLite ignores the case of column names,
    // so either works in a statement.
    if (ascii_lower(c) == wanted) return std::string(name);
  }
  // The fallback is not looked up in the columns, so the caller must pass something that is valid
  // in its SQL for tables without the column.
  return std::string(fallback);
}

// Counts the rows and compares the count with 0. Unlike table_column_names, it fails for a known
// table that is not in the file yet, because the SELECT itself cannot be prepared.
bool table_is_empty(Connection& conn, std::string_view table) {
  // Has to come before the query below, which joins the name into its text.
  require_known_table(table);
  return conn.query_integer("SELECT COUNT(*) FROM " + std::string(table)) == 0;
}

// Unlike BEGIN, a savepoint can be opened inside a running transaction; where none is running it
// starts one. The name goes into the SQL unquoted and must be a plain identifier. If the statement
// throws, the object was never constructed, so the destructor does not run and there is nothing to
// undo.
Savepoint::Savepoint(Connection& conn, const char* name) : conn_(conn), name_(name) {
  conn_.execute_batch("SAVEPOINT " + name_);
}

// Reached with open_ still set when an exception or an early return skips release(), so leaving
// the scope without release() means giving the work up.
Savepoint::~Savepoint() {
  if (open_) {
    // ROLLBACK TO undoes the work and RELEASE closes the savepoint (and the transaction it may have
    // opened). When the engine has already rolled back there is nothing left to undo.
    sqlite3_exec(conn_.handle(), ("ROLLBACK TO " + name_).c_str(), nullptr, nullptr, nullptr);
    // Both calls go straight to the engine and drop their result codes, because an exception
    // thrown here while another is unwinding the stack would end the program. The order matters:
    // ROLLBACK TO leaves the savepoint in place, and RELEASE alone would keep the work.
    sqlite3_exec(conn_.handle(), ("RELEASE " + name_).c_str(), nullptr, nullptr, nullptr);
  }
}

// Keeps the work. Inside another transaction the changes join it and can still be undone with it;
// when this savepoint opened the transaction itself, releasing it commits. Call it once, after the
// last write that belongs to the unit.
void Savepoint::release() {
  conn_.execute_batch("RELEASE " + name_);
  // Cleared only after RELEASE has succeeded. If it throws, for example because the commit fails,
  // open_ is still set and the destructor rolls the work back.
  open_ = false;
}

}  // namespace varqesh
