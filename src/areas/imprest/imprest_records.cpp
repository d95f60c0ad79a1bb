// The imprest records: decoding of ImprestPeriodInput, and the row readers and JSON forms of the
// result records.
#include "areas/imprest/imprest_records.h"

#include "util/money.h"

namespace varqesh {

ImprestPeriodInput ImprestPeriodInput::read(RecordReader& r) {
  ImprestPeriodInput v;
  v.period_number = r.optional<std::string>("period_number");
  v.title = r.required<std::string>("title");
  v.holder_contact_id = r.optional<int64_t>("holder_contact_id");
  v.holder_name = r.optional<std::string>("holder_name");
  v.account_id = r.optional<int64_t>("account_id");
  v.start_date = r.required<std::string>("start_date");
  v.end_date = r.optional<std::string>("end_date");
  v.cap_amount = r.required<int64_t>("cap_amount");
  v.opening_amount = r.optional<int64_t>("opening_amount");
  v.notes = r.optional<std::string>("notes");
  return v;
}

ImprestPeriod map_imprest_period_row(const Row& row) {
  ImprestPeriod p;
  p.id = row.integer(0);
  p.period_number = row.opt_text(1);
  p.title = row.text(2);
  p.holder_contact_id = row.opt_integer(3);
  p.holder_name = row.opt_text(4);
  p.account_id = row.opt_integer(5);
  p.start_date = row.text(6);
  p.end_date = row.opt_text(7);
  p.cap_amount = row.integer(8);
  p.opening_amount = row.integer(9);
  p.status = row.text(10);
  p.settled_at = row.opt_text(11);
  p.settlement_amount = row.opt_integer(12);
  p.notes = row.opt_text(13);
  p.created_at = row.opt_text(14);
  // The totals are exact in 128 bits; each one is answered saturated (see map_imprest_period_row).
  const __int128 spent = row.wide_integer(15);
  const __int128 charged = row.wide_integer(17);
  p.expense_count = row.integer(16);
  p.spent_amount = saturate_to_int64(spent);
  p.charged_amount = saturate_to_int64(charged);
  p.remaining_amount = saturate_to_int64(static_cast<__int128>(p.opening_amount) + charged - spent);
  return p;
}

ImprestPeriodExpense map_imprest_period_expense_row(const Row& row) {
  ImprestPeriodExpense e;
  e.id = row.integer(0);
  e.expense_number = row.text(1);
  e.expense_date = row.text(2);
  e.category_name = row.text(3);
  e.amount = row.integer(4);
  e.total_amount = row.integer(5);
  e.description = row.opt_text(6);
  e.supplier_name = row.opt_text(7);
  e.payment_method = row.text(8);
  e.payment_status = row.text(9);
  return e;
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

Json ImprestPeriod::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["period_number"] = json_or_null(period_number);
  j["title"] = title;
  j["holder_contact_id"] = json_or_null(holder_contact_id);
  j["holder_name"] = json_or_null(holder_name);
  j["account_id"] = json_or_null(account_id);
  j["start_date"] = start_date;
  j["end_date"] = json_or_null(end_date);
  j["cap_amount"] = cap_amount;
  j["opening_amount"] = opening_amount;
  j["status"] = status;
  j["settled_at"] = json_or_null(settled_at);
  j["settlement_amount"] = json_or_null(settlement_amount);
  j["notes"] = json_or_null(notes);
  j["created_at"] = json_or_null(created_at);
  j["spent_amount"] = spent_amount;
  j["charged_amount"] = charged_amount;
  j["remaining_amount"] = remaining_amount;
  j["expense_count"] = expense_count;
  return j;
}

Json ImprestPeriodExpense::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["expense_number"] = expense_number;
  j["expense_date"] = expense_date;
  j["category_name"] = category_name;
  j["amount"] = amount;
  j["total_amount"] = total_amount;
  j["description"] = json_or_null(description);
  j["supplier_name"] = json_or_null(supplier_name);
  j["payment_method"] = payment_method;
  j["payment_status"] = payment_status;
  return j;
}

Json ImprestPeriodIncome::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["income_number"] = income_number;
  j["income_date"] = income_date;
  j["category_name"] = category_name;
  j["amount"] = amount;
  j["total_amount"] = total_amount;
  j["description"] = json_or_null(description);
  j["payment_method"] = payment_method;
  j["payment_status"] = payment_status;
  return j;
}

}  // namespace varqesh
