// Row mappers for the listing queries. Each reads its columns in the order below and throws at the
// first read that fails; the caller's query_rows then fails the whole list with that text.
#include "records/readers.h"

namespace varqesh {

Category map_category_row(const Row& r) {
  Category c;
  c.id = r.integer(0);
  c.name = r.text(1);
  c.description = r.opt_text(2);
  c.parent_id = r.opt_integer(3);
  c.parent_name = r.opt_text(4);
  c.sort_order = r.integer(5);
  c.is_active = r.int32(6) != 0;
  return c;
}

ImprestPeriodIncome map_imprest_period_income_row(const Row& r) {
  ImprestPeriodIncome i;
  i.id = r.integer(0);
  i.income_number = r.text(1);
  i.income_date = r.text(2);
  i.category_name = r.text(3);
  i.amount = r.integer(4);
  i.total_amount = r.integer(5);
  i.description = r.opt_text(6);
  i.payment_method = r.text(7);
  i.payment_status = r.text(8);
  return i;
}

AccountLedgerEntry map_account_ledger_entry_row(const Row& r) {
  AccountLedgerEntry e;
  e.id = r.integer(0);
  e.account_id = r.integer(1);
  e.entry_date = r.text(2);
  e.amount = r.integer(3);
  e.direction = r.text(4);
  e.source_type = r.text(5);
  e.source_id = r.opt_integer(6);
  e.counterparty_account_id = r.opt_integer(7);
  e.counterparty_account_name = r.opt_text(8);
  e.description = r.opt_text(9);
  e.created_at = r.text(10);
  e.linked_invoice_numbers = r.opt_text(11);
  return e;
}

Tag map_tag_row(const Row& r) {
  Tag t;
  t.id = r.integer(0);
  t.name = r.text(1);
  t.created_at = r.text(2);
  return t;
}

int64_t map_contact_tag_id_row(const Row& r) { return r.integer(0); }

NotificationRow map_notification_row(const Row& r) {
  NotificationRow n;
  n.id = r.integer(0);
  n.level = r.text(1);
  n.title = r.text(2);
  n.message = r.opt_text(3);
  n.is_read = r.flag(4);
  n.created_at = r.text(5);
  return n;
}

RecoveryCodeRow map_recovery_code_row(const Row& r) {
  RecoveryCodeRow c;
  c.id = r.integer(0);
  c.code_hash = r.text(1);
  return c;
}

CrmInteraction map_crm_interaction_row(const Row& r) {
  CrmInteraction i;
  // The reminder flag is read ahead of the other columns, so its error wins over theirs.
  i.reminder_enabled = r.flag(7);
  i.id = r.integer(0);
  i.contact_id = r.integer(1);
  i.contact_name = r.opt_text(2);
  i.interaction_type = r.text(3);
  i.title = r.opt_text(4);
  i.body = r.opt_text(5);
  i.next_contact_date = r.opt_text(6);
  i.created_at = r.text(8);
  i.created_by = r.opt_integer(9);
  return i;
}

CrmTask map_crm_task_row(const Row& r) {
  CrmTask t;
  t.id = r.integer(0);
  t.contact_id = r.opt_integer(1);
  t.contact_name = r.opt_text(2);
  t.title = r.text(3);
  t.description = r.opt_text(4);
  t.due_date = r.opt_text(5);
  t.status = r.text(6);
  t.created_at = r.text(7);
  t.created_by = r.opt_integer(8);
  return t;
}

SmsSetting map_sms_setting_row(const Row& r) {
  SmsSetting s;
  s.key = r.text(0);
  s.value = r.opt_text(1);
  return s;
}

SmsTemplate map_sms_template_row(const Row& r) {
  SmsTemplate t;
  t.id = r.integer(0);
  t.name = r.text(1);
  t.body = r.text(2);
  t.created_at = r.text(3);
  return t;
}

std::string map_column_name_row(const Row& r) { return r.text(1); }

}  // namespace varqesh
