// The expense and income records: decoding of the input records under each side's keys, and the
// field tables of a listed row.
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

const RecordTable<PendingExpenseTotal>& PendingExpenseTotal::table() {
  using P = PendingExpenseTotal;
  static const RecordTable<P> table({computed<&P::count>("count"), computed<&P::total>("total")});
  return table;
}

Json PendingExpenseTotal::to_json() const { return table().to_json(*this); }

const RecordTable<CashflowRecord>& cashflow_fields(CashflowKind kind) {
  using R = CashflowRecord;
  auto fields = [](const CashflowNames& n) {
    return std::vector<FieldOf<R>>{
        field<&R::id>("id"),
        field<&R::number>(n.number),
        field<&R::date>(n.date),
        field<&R::category_id>("category_id"),
        field<&R::category_name>("category_name", "name"),
        field<&R::amount>("amount"),
        field<&R::total_amount>("total_amount"),
        field<&R::description>("description"),
        field<&R::payment_method>("payment_method"),
        field<&R::payment_status>("payment_status"),
        field<&R::reference_number>("reference_number"),
        field<&R::receipt_number>("receipt_number"),
        field<&R::party_name>(n.party_name),
        field<&R::party_phone>(n.party_phone),
        field<&R::party_address>(n.party_address),
        field<&R::tax_amount>("tax_amount"),
        field<&R::notes>("notes"),
        field<&R::created_at>("created_at"),
        field<&R::imprest_period_id>("imprest_period_id"),
        field<&R::account_id>("account_id"),
    };
  };
  static const RecordTable<R> expense(fields(cashflow_names(CashflowKind::Expense)));
  static const RecordTable<R> income(fields(cashflow_names(CashflowKind::Income)));
  return kind == CashflowKind::Expense ? expense : income;
}

}  // namespace varqesh
