// The expense and income records: decoding of the input records under each side's keys, the row
// reader of the listing statement, and the two JSON forms of a listed row.
#include "areas/cashflow/cashflow_records.h"


namespace varqesh {

const CashflowNames& cashflow_names(CashflowKind kind) {
  static const CashflowNames expense{"ExpenseInput", "expense_number", "expense_date",
                                     "supplier_name", "supplier_phone", "supplier_address"};
  static const CashflowNames income{"IncomeInput", "income_number", "income_date",
                                    "customer_name", "customer_phone", "customer_address"};
  return kind == CashflowKind::Expense ? expense : income;
}

std::array<const char*, 17> cashflow_input_keys(CashflowKind kind) {
  const CashflowNames& n = cashflow_names(kind);
  return {n.number,           n.date,           "category_id",      "amount",     "total_amount",
          "description",      "payment_method", "payment_status",   "reference_number",
          "receipt_number",   n.party_name,     n.party_phone,      n.party_address,
          "tax_amount",       "notes",          "account_id",       "imprest_period_id"};
}

CashflowInput read_cashflow_input(CashflowKind kind, RecordReader& r) {
  const auto k = cashflow_input_keys(kind);
  CashflowInput v;
  v.number = r.optional<std::string>(k[0]);
  v.date = r.required<std::string>(k[1]);
  v.category_id = r.required<int64_t>(k[2]);
  v.amount = r.required<int64_t>(k[3]);
  v.total_amount = r.optional<int64_t>(k[4]);
  v.description = r.optional<std::string>(k[5]);
  v.payment_method = r.optional<std::string>(k[6]);
  v.payment_status = r.optional<std::string>(k[7]);
  v.reference_number = r.optional<std::string>(k[8]);
  v.receipt_number = r.optional<std::string>(k[9]);
  v.party_name = r.optional<std::string>(k[10]);
  v.party_phone = r.optional<std::string>(k[11]);
  v.party_address = r.optional<std::string>(k[12]);
  v.tax_amount = r.optional<int64_t>(k[13]);
  v.notes = r.optional<std::string>(k[14]);
  v.account_id = r.optional<int64_t>(k[15]);
  v.imprest_period_id = r.optional<int64_t>(k[16]);
  return v;
}

CashflowQuery CashflowQuery::read(RecordReader& r) {
  CashflowQuery v;
  v.search = r.optional<std::string>("search");
  v.category_ids = r.optional<std::vector<int64_t>>("category_ids");
  v.payment_method = r.optional<std::string>("payment_method");
  v.payment_status = r.optional<std::string>("payment_status");
  v.date_from = r.optional<std::string>("date_from");
  v.date_to = r.optional<std::string>("date_to");
  v.offset = r.optional<int64_t>("offset");
  v.limit = r.optional<int64_t>("limit");
  v.match_date = r.optional<bool>("match_date");
  return v;
}

Json PendingExpenseTotal::to_json() const { return Json{{"count", count}, {"total", total}}; }

CashflowRecord map_cashflow_row(const Row& r) {
  CashflowRecord v;
  v.id = r.integer(0);
  v.number = r.text(1);
  v.date = r.text(2);
  v.category_id = r.integer(3);
  v.category_name = r.text(4);
  v.amount = r.integer(5);
  v.total_amount = r.integer(6);
  v.description = r.opt_text(7);
  v.payment_method = r.text(8);
  v.payment_status = r.text(9);
  v.reference_number = r.opt_text(10);
  v.receipt_number = r.opt_text(11);
  v.party_name = r.opt_text(12);
  v.party_phone = r.opt_text(13);
  v.party_address = r.opt_text(14);
  v.tax_amount = r.integer(15);
  v.notes = r.opt_text(16);
  v.created_at = r.text(17);
  v.imprest_period_id = r.opt_integer(18);
  v.account_id = r.opt_integer(19);
  return v;
}

const JsonRowForm& cashflow_row_form(CashflowKind kind, KeyOrder order) {
  using C = ColumnRead;
  auto columns = [](const CashflowNames& n) {
    return std::vector<JsonColumn>{{"id", C::Integer},
                                   {n.number, C::Text},
                                   {n.date, C::Text},
                                   {"category_id", C::Integer},
                                   {"category_name", C::Text},
                                   {"amount", C::Integer},
                                   {"total_amount", C::Integer},
                                   {"description", C::OptionalText},
                                   {"payment_method", C::Text},
                                   {"payment_status", C::Text},
                                   {"reference_number", C::OptionalText},
                                   {"receipt_number", C::OptionalText},
                                   {n.party_name, C::OptionalText},
                                   {n.party_phone, C::OptionalText},
                                   {n.party_address, C::OptionalText},
                                   {"tax_amount", C::Integer},
                                   {"notes", C::OptionalText},
                                   {"created_at", C::Text},
                                   {"imprest_period_id", C::OptionalInteger},
                                   {"account_id", C::OptionalInteger}};
  };
  static const JsonRowForms expense(columns(cashflow_names(CashflowKind::Expense)));
  static const JsonRowForms income(columns(cashflow_names(CashflowKind::Income)));
  return (kind == CashflowKind::Expense ? expense : income).in(order);
}

namespace {

// Fills any JSON object type with the row's members in declared order.
template <class J>
J fill_row(CashflowKind kind, const CashflowRecord& r) {
  const CashflowNames& n = cashflow_names(kind);
  auto opt = [](const auto& v) { return v ? J(*v) : J(nullptr); };
  J j = J::object();
  j["id"] = r.id;
  j[n.number] = r.number;
  j[n.date] = r.date;
  j["category_id"] = r.category_id;
  j["category_name"] = r.category_name;
  j["amount"] = r.amount;
  j["total_amount"] = r.total_amount;
  j["description"] = opt(r.description);
  j["payment_method"] = r.payment_method;
  j["payment_status"] = r.payment_status;
  j["reference_number"] = opt(r.reference_number);
  j["receipt_number"] = opt(r.receipt_number);
  j[n.party_name] = opt(r.party_name);
  j[n.party_phone] = opt(r.party_phone);
  j[n.party_address] = opt(r.party_address);
  j["tax_amount"] = r.tax_amount;
  j["notes"] = opt(r.notes);
  j["created_at"] = r.created_at;
  j["imprest_period_id"] = opt(r.imprest_period_id);
  j["account_id"] = opt(r.account_id);
  return j;
}

}  // namespace

Json to_json(CashflowKind kind, const CashflowRecord& r) { return fill_row<Json>(kind, r); }

nlohmann::json serialize_cashflow_row(CashflowKind kind, const CashflowRecord& r) {
  return fill_row<nlohmann::json>(kind, r);
}

}  // namespace varqesh
