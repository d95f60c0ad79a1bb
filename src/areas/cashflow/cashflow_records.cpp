// The expense and income records: the input tables of each side, under its keys, and the field
// tables of a listed row.
#include "areas/cashflow/cashflow_records.h"

#include "areas/accounts/ledger.h"
#include "areas/accounts/payment_methods.h"
#include "areas/cashflow/cashflow.h"
#include "util/text.h"

namespace varqesh {

namespace {

// An absent method becomes cash before the normaliser runs, so the default and a typed method pass
// through the same rules. Text that is present but blank does not take this default; it goes to
// the normaliser as it is.
SqlValue store_cashflow_method(const std::optional<std::string>& method) {
  return normalize_payment_method(method.value_or(kMethodCash));
}

// The side is a template argument because a store function in the input table receives only the
// field's value. A missing status is thus stored as "paid" by the Expense instance and "received"
// by the Income one.
template <CashflowKind K>
SqlValue store_cashflow_status(const std::optional<std::string>& status) {
  return normalize_payment_status(K, status);
}

// A missing tax is stored as 0 rather than NULL, which suits the listed row, whose tax_amount is a
// plain integer. A given amount passes unchanged.
SqlValue store_cashflow_tax(const std::optional<int64_t>& amount) { return amount.value_or(0); }

}  // namespace

template <CashflowKind K>
const InputTable<CashflowInputOf<K>>& CashflowInputOf<K>::fields() {
  using R = CashflowInputOf<K>;
  using C = CashflowInput;
  const CashflowTable& n = cashflow_side(K).schema;
  // Built once per side, on the first call. The entry order matters: an input sent as an array is
  // matched to the fields by position, so moving an entry changes what such an array means. R is
  // spelled out because the members belong to the base CashflowInput, and their pointers alone
  // would not name the side's type. The total is unstored but still marked as an amount, so the
  // ceiling check covers it along with the amount and the tax.
  static const InputTable<R> table({
      input<&C::number, R>(n.number_column()).unstored(),
      input<&C::date, R>(n.date_column, store_trimmed),
      input<&C::category_id, R>("category_id"),
      input<&C::amount, R>("amount").amount_field(),
      input<&C::total_amount, R>("total_amount").unstored().amount_field(),
      input<&C::description, R>("description", store_cleaned),
      input<&C::payment_method, R>("payment_method", store_cashflow_method),
      input<&C::payment_status, R>("payment_status", store_cashflow_status<K>),
      input<&C::reference_number, R>("reference_number", store_cleaned),
      input<&C::receipt_number, R>("receipt_number", store_cleaned),
      input<&C::party_name, R>(n.party_name, store_cleaned),
      input<&C::party_phone, R>(n.party_phone, store_cleaned),
      input<&C::party_address, R>(n.party_address, store_cleaned),
      input<&C::tax_amount, R>("tax_amount", store_cashflow_tax).amount_field(),
      input<&C::notes, R>("notes", store_cleaned),
      input<&C::account_id, R>("account_id"),
      input<&C::imprest_period_id, R>("imprest_period_id"),
  });
  return table;
}

// The header declares both instances extern and fields() is defined only in this file, so callers
// elsewhere link against these two lines. Another CashflowKind would need its own line here.
template struct CashflowInputOf<CashflowKind::Expense>;
template struct CashflowInputOf<CashflowKind::Income>;

std::string cashflow_insert_sql(CashflowKind kind, const std::vector<StatementColumn>& extra) {
  const char* table = cashflow_side(kind).schema.table();
  // The two input tables have unrelated types, so a kind known only at run time has to branch to
  // the right one.
  return kind == CashflowKind::Expense ? ExpenseInput::fields().insert_sql(table, extra)
                                       : IncomeInput::fields().insert_sql(table, extra);
}

std::string cashflow_update_sql(CashflowKind kind, const std::vector<StatementColumn>& extra, std::string_view where) {
  const char* table = cashflow_side(kind).schema.table();
  return kind == CashflowKind::Expense ? ExpenseInput::fields().update_sql(table, extra, where)
                                       : IncomeInput::fields().update_sql(table, extra, where);
}

void check_cashflow_money_ceilings(CashflowKind kind, const CashflowInput& in) {
  // The braces copy the shared input into the base of the side's own type, which its table
  // requires; the caller's input is unchanged.
  if (kind == CashflowKind::Expense)
    ExpenseInput::fields().check_money_ceilings(ExpenseInput{in});
  else
    IncomeInput::fields().check_money_ceilings(IncomeInput{in});
}

// Normalised values exist only in the returned parameters. `in` keeps its raw text, so code that
// decides on the method or status must normalise it too.
NamedParams cashflow_stored_params(CashflowKind kind, const CashflowInput& in) {
  return kind == CashflowKind::Expense ? ExpenseInput::fields().params(ExpenseInput{in})
                                       : IncomeInput::fields().params(IncomeInput{in});
}

const InputTable<CashflowQuery>& CashflowQuery::fields() {
  using Q = CashflowQuery;
  // Decoding leaves an absent key as nullopt, so a missing category_ids stays distinct from an
  // empty list.
  static const InputTable<Q> table({
      input<&Q::search>("search"),
      input<&Q::category_ids>("category_ids"),
      input<&Q::payment_method>("payment_method"),
      input<&Q::payment_status>("payment_status"),
      input<&Q::date_from>("date_from"),
      input<&Q::date_to>("date_to"),
      input<&Q::offset>("offset"),
      input<&Q::limit>("limit"),
      input<&Q::match_date>("match_date"),
  });
  return table;
}

const RecordTable<PendingExpenseTotal>& PendingExpenseTotal::table() {
  using P = PendingExpenseTotal;
  static const RecordTable<P> table({computed<&P::count>("count"), computed<&P::total>("total")});
  return table;
}

Json PendingExpenseTotal::to_json() const { return table().to_json(*this); }

const RecordTable<CashflowRecord>& cashflow_fields(CashflowKind kind) {
  using R = CashflowRecord;
  // One field list builds both tables, so a field added here appears on both sides. Names taken
  // from the schema serve as both JSON key and column name.
  auto fields = [](const CashflowTable& n) {
    return std::vector<FieldOf<R>>{
        field<&R::id>("id"),
        field<&R::number>(n.number_column()),
        field<&R::date>(n.date_column),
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
  // The first call builds both tables, whichever kind it asks for; later calls return references
  // to them.
  static const RecordTable<R> expense(fields(cashflow_side(CashflowKind::Expense).schema));
  static const RecordTable<R> income(fields(cashflow_side(CashflowKind::Income).schema));
  return kind == CashflowKind::Expense ? expense : income;
}

// The stored status of a side's record: pending, cancelled, or the side's own done status (an
// expense "paid", an income "received") for anything else.
std::string normalize_payment_status(CashflowKind kind, const std::optional<std::string>& status) {
  const char* done = cashflow_side(kind).done_status;
  if (!status) return done;
  // Only outer whitespace is forgiven: " pending " gives pending, while "Pending" falls through to
  // the done status, as does "received" on an expense. Results map to themselves, so normalising
  // twice is harmless. A new status needs its own test here, or it is stored as done and, unless
  // paid by cheque, counts as moved money.
  const std::string t = trim_unicode_whitespace(*status);
  if (t == kCashflowPending || t == "در انتظار") return kCashflowPending;
  if (t == kCashflowCancelled || t == "لغو") return kCashflowCancelled;
  return done;
}

}  // namespace varqesh
