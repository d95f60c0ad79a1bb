// Records of the expenses and incomes. The two sides are twins that differ only in five names (the
// number, the date and the three party fields), so one record type serves both and the side's names
// come from its descriptor (areas/cashflow/cashflow_side.h): ExpenseInput/IncomeInput (what the form
// sends) and the Expense/Income row (CashflowRecord, one listed row), with its field table: its JSON
// form for the desktop channel (declared key order), the LAN channel (keys in ascending byte order)
// and its row reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/cashflow/cashflow_side.h"
#include "db/record_fields.h"
#include "db/sqlite.h"
#include "records/input_fields.h"
#include "records/reader.h"
#include "util/json.h"

namespace varqesh {

// ExpenseInput / IncomeInput: its fields, in the order of the side's input table.
struct CashflowInput {
  std::optional<std::string> number;
  std::string date;
  int64_t category_id = 0;
  int64_t amount = 0;
  std::optional<int64_t> total_amount;
  std::optional<std::string> description;
  std::optional<std::string> payment_method;
  std::optional<std::string> payment_status;
  std::optional<std::string> reference_number;
  std::optional<std::string> receipt_number;
  std::optional<std::string> party_name;
  std::optional<std::string> party_phone;
  std::optional<std::string> party_address;
  std::optional<int64_t> tax_amount;
  std::optional<std::string> notes;
  std::optional<int64_t> account_id;
  std::optional<int64_t> imprest_period_id;
};

// The side's input record as its own type, so that decoding names it ("struct ExpenseInput").
// Its table reads it under the side's keys and stores each field under the column of its key, in
// its stored form (texts trimmed, blank optional texts as NULL, the payment method and status
// normalised, no tax as 0); the number and the total are the statement's own (the number worked out
// when none is typed, the total from the amount).
template <CashflowKind K>
struct CashflowInputOf : CashflowInput {
  static constexpr std::string_view record_name = cashflow_side(K).input_record;
  static constexpr CashflowKind kind = K;
  static const InputTable<CashflowInputOf>& fields();
};
extern template struct CashflowInputOf<CashflowKind::Expense>;
extern template struct CashflowInputOf<CashflowKind::Income>;
using ExpenseInput = CashflowInputOf<CashflowKind::Expense>;
using IncomeInput = CashflowInputOf<CashflowKind::Income>;

// The side's input table as its statements use it: the INSERT into the side's table and its UPDATE
// (records/input_fields.h), and the stored values of an input under their columns' names.
std::string cashflow_insert_sql(CashflowKind kind, const std::vector<StatementColumn>& extra);
std::string cashflow_update_sql(CashflowKind kind, const std::vector<StatementColumn>& extra, std::string_view where);
NamedParams cashflow_stored_params(CashflowKind kind, const CashflowInput& in);
// The side's table's check of the input's amounts against the money ceiling (InputTable::check_money_ceilings).
void check_cashflow_money_ceilings(CashflowKind kind, const CashflowInput& in);

// A JSON object (by key) or an array of one element per field; any other value fails naming "struct
// ExpenseInput" ("struct IncomeInput"). Throws DecodeError.
inline ExpenseInput expense_input_from_value(const Json& v) { return read_value<ExpenseInput>(v); }
inline IncomeInput income_input_from_value(const Json& v) { return read_value<IncomeInput>(v); }

// CashflowQuery: which records of a side one page of the list shows. Every key may be left out or
// null. `search` is matched as a search key inside the record's number, category label, party name
// and description (and, with match_date, its day as a Jalali text); `category_ids` lists the
// categories allowed (an empty list allows none); `payment_method` and `payment_status` are stored
// codes; `date_from` and `date_to` are inclusive Gregorian days "YYYY-MM-DD"; `offset` and `limit`
// cut the page out of the matching rows (no limit: every row from the offset).
struct CashflowQuery {
  static constexpr std::string_view record_name = "CashflowQuery";
  std::optional<std::string> search;
  std::optional<std::vector<int64_t>> category_ids;
  std::optional<std::string> payment_method;
  std::optional<std::string> payment_status;
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;
  std::optional<int64_t> offset;
  std::optional<int64_t> limit;
  std::optional<bool> match_date;
  static const InputTable<CashflowQuery>& fields();
};

// The count and total_amount sum of the pending expenses: {"count":N,"total":T}.
struct PendingExpenseTotal {
  int64_t count = 0;
  int64_t total = 0;
  Json to_json() const;
  static constexpr const char* ts_name = "PendingExpenseTotal";
  static const RecordTable<PendingExpenseTotal>& table();
};

// Expense / Income: one listed row.
struct CashflowRecord {
  int64_t id = 0;
  std::string number;
  std::string date;
  int64_t category_id = 0;
  std::string category_name;
  int64_t amount = 0;
  int64_t total_amount = 0;
  std::optional<std::string> description;
  std::string payment_method;
  std::string payment_status;
  std::optional<std::string> reference_number;
  std::optional<std::string> receipt_number;
  std::optional<std::string> party_name;
  std::optional<std::string> party_phone;
  std::optional<std::string> party_address;
  int64_t tax_amount = 0;
  std::optional<std::string> notes;
  std::string created_at;
  std::optional<int64_t> imprest_period_id;
  std::optional<int64_t> account_id;
};

// The side's fields under its own keys, read from the columns of the same names (the category's
// name from the column `name`).
const RecordTable<CashflowRecord>& cashflow_fields(CashflowKind kind);

// Desktop form: every key, declared order, absent values as null. The LAN form is the same
// table's text in ascending key order.
inline Json to_json(CashflowKind kind, const CashflowRecord& r) { return cashflow_fields(kind).to_json(r); }

// The listed row of one side as the page's command contract names it ("Expense", "Income"): the
// record and its side's table, for the lists that are answered as text (CommandEntry::answers).
template <CashflowKind K>
struct CashflowRowOf {
  static constexpr const char* ts_name = cashflow_side(K).row_record;
  static const RecordTable<CashflowRecord>& table() { return cashflow_fields(K); }
};

}  // namespace varqesh
