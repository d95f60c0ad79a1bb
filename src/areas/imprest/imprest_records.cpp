// The imprest records: decoding of ImprestPeriodInput, and the field tables of the result records.
#include "areas/imprest/imprest_records.h"

#include "util/money.h"

namespace varqesh {

namespace {

// Holds the tables that map imprest records to columns and JSON keys, one for the input and one
// for each result. The input table drives the money checks, the bound parameters and the INSERT
// and UPDATE texts; the result tables drive the row readers and to_json. Each is a function-local
// static, built once on first use and shared afterwards. A period's totals have no column of their
// own: its query delivers raw sums, and a fill function turns them into members while the row is
// read.
SqlValue store_imprest_opening(const std::optional<int64_t>& amount) { return amount.value_or(0); }

}  // namespace

const InputTable<ImprestPeriodInput>& ImprestPeriodInput::fields() {
  using I = ImprestPeriodInput;
  // The names serve as the columns of the generated SQL, so they have to match imprest_periods. A
  // second argument converts the value on its way to storage, which is why callers can pass the
  // input untrimmed. The two fields marked amount_field are the money amounts of the form; a new
  // amount needs the mark as well.
  static const InputTable<I> table({
      input<&I::period_number>("period_number").unstored(),
      input<&I::title>("title", store_trimmed),
      input<&I::holder_contact_id>("holder_contact_id"),
      input<&I::holder_name>("holder_name", store_cleaned),
      input<&I::account_id>("account_id"),
      input<&I::start_date>("start_date", store_trimmed),
      input<&I::end_date>("end_date", store_cleaned),
      input<&I::cap_amount>("cap_amount").amount_field(),
      input<&I::opening_amount>("opening_amount", store_imprest_opening).amount_field(),
      input<&I::notes>("notes", store_cleaned),
  });
  return table;
}

namespace {

// The totals are read here rather than by fields: the two sums are exact in 128 bits and the
// remaining amount is worked out from them before either is saturated, and no field reads one column
// into a member of another type. The columns come in the order spent, charged, cnt.
void fill_period_totals(ImprestPeriod& p, const Row& row, const int* columns) {
  // The remaining amount is opening plus charged minus spent, and may be negative: 500 + 200 - 900
  // gives -200. It has to come from the unsaturated sums: with charged at 2^63 + 300, spent at
  // 2^63 + 100 and no opening amount, the exact result is 200, while the two saturated values
  // would cancel to 0. The opening amount is taken from the record, so it must have been read
  // before this runs.
  const MoneyTotal spent(row.wide_integer(columns[0]));
  const MoneyTotal charged(row.wide_integer(columns[1]));
  p.expense_count = row.integer(columns[2]);
  p.spent_amount = spent.saturated().value();
  p.charged_amount = charged.saturated().value();
  p.remaining_amount = (MoneyTotal(p.opening_amount) + charged - spent).saturated().value();
}

}  // namespace

const RecordTable<ImprestPeriod>& imprest_period_fields() {
  using P = ImprestPeriod;
  // The computed entries give the totals their key and place in the JSON but read no column. The
  // last argument names the query's aliases in the order in which fill_period_totals indexes them;
  // swapping two names would swap the figures without any error from the compiler.
  static const RecordTable<P> table(
      {
          field<&P::id>("id"),
          field<&P::period_number>("period_number"),
          field<&P::title>("title"),
          field<&P::holder_contact_id>("holder_contact_id"),
          field<&P::holder_name>("holder_name"),
          field<&P::account_id>("account_id"),
          field<&P::start_date>("start_date"),
          field<&P::end_date>("end_date"),
          field<&P::cap_amount>("cap_amount"),
          field<&P::opening_amount>("opening_amount"),
          field<&P::status>("status"),
          field<&P::settled_at>("settled_at"),
          field<&P::settlement_amount>("settlement_amount"),
          field<&P::notes>("notes"),
          field<&P::created_at>("created_at"),
          computed<&P::spent_amount>("spent_amount"),
          computed<&P::charged_amount>("charged_amount"),
          computed<&P::remaining_amount>("remaining_amount"),
          computed<&P::expense_count>("expense_count"),
      },
      {{"spent", "charged", "cnt"}, fill_period_totals});
  return table;
}

const RecordTable<ImprestPeriodExpense>& imprest_period_expense_fields() {
  using E = ImprestPeriodExpense;
  // The query in get_imprest_period_expenses has to return a column under each of these names;
  // category_name exists only as its alias for the joined category's name.
  static const RecordTable<E> table({
      field<&E::id>("id"),
      field<&E::expense_number>("expense_number"),
      field<&E::expense_date>("expense_date"),
      field<&E::category_name>("category_name"),
      field<&E::amount>("amount"),
      field<&E::total_amount>("total_amount"),
      field<&E::description>("description"),
      field<&E::supplier_name>("supplier_name"),
      field<&E::payment_method>("payment_method"),
      field<&E::payment_status>("payment_status"),
  });
  return table;
}

const RecordTable<ImprestPeriodIncome>& imprest_period_income_fields() {
  using I = ImprestPeriodIncome;
  // Unlike the expense table this one has no supplier_name, and the income query selects none.
  static const RecordTable<I> table({
      field<&I::id>("id"),
      field<&I::income_number>("income_number"),
      field<&I::income_date>("income_date"),
      field<&I::category_name>("category_name"),
      field<&I::amount>("amount"),
      field<&I::total_amount>("total_amount"),
      field<&I::description>("description"),
      field<&I::payment_method>("payment_method"),
      field<&I::payment_status>("payment_status"),
  });
  return table;
}

// JSON output and row reading go through the same table for each record, so a field added there
// reaches both.
Json ImprestPeriod::to_json() const { return imprest_period_fields().to_json(*this); }
const RecordTable<ImprestPeriod>& ImprestPeriod::table() { return imprest_period_fields(); }
Json ImprestPeriodExpense::to_json() const { return imprest_period_expense_fields().to_json(*this); }
const RecordTable<ImprestPeriodExpense>& ImprestPeriodExpense::table() { return imprest_period_expense_fields(); }
Json ImprestPeriodIncome::to_json() const { return imprest_period_income_fields().to_json(*this); }
const RecordTable<ImprestPeriodIncome>& ImprestPeriodIncome::table() { return imprest_period_income_fields(); }

}  // namespace varqesh
