// The database format as data: every table, index, added column and fill statement, in the order
// the opening sequence runs them, and the small helpers the steps and the migrations share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"

namespace varqesh {

// How one step of the opening sequence runs.
enum class StepKind {
  Batch,      // several statements separated by ";", the first failing one stops the batch
  Statement,  // one statement without parameters
  AddColumn,  // one ALTER TABLE ... ADD COLUMN through add_column_if_missing
  Routine,    // a function over the connection (rebuilds, migrations, repairs, seeds)
};

// What an error of a step does to the open.
enum class OnError {
  Fail,    // the open ends with the step's error
  Ignore,  // the error is dropped and the next step runs
};

struct OpeningStep {
  StepKind kind;
  OnError on_error;
  std::string sql;                         // Batch, Statement, AddColumn
  void (*routine)(Connection&) = nullptr;  // Routine
  const char* name = "";                   // for diagnostics and tests
};

// Every step after the connection settings, in order.
const std::vector<OpeningStep>& opening_steps();

// The connection settings, run before the steps.
extern const char* const kConnectionSettingsSql;

// A numbered series of the book: its table, its number column, its four-character prefix ("EXP-",
// "INC-", "IMP-") and the partial index that finds its highest number without reading the table.
struct NumberedSeries {
  const char* table;
  const char* column;
  const char* prefix;
  const char* index;
};

// The tables of one side of the cash flow, the expenses or the incomes. The two are twins that
// differ only in their names, each named here once: the record table and its category table, the
// record's numbered series, its date and the day kept beside it (so that a filter by period reads an
// index instead of working out the day of every row) with that day's index, and the three party
// columns.
struct CashflowTable {
  NumberedSeries numbers;      // {"expenses", "expense_number", "EXP-", ...}
  const char* category_table;  // "expense_categories"
  const char* date_column;     // "expense_date"
  const char* day_column;      // "expense_day"
  const char* day_index;       // "idx_expenses_day"
  const char* party_name;      // "supplier_name"
  const char* party_phone;     // "supplier_phone"
  const char* party_address;   // "supplier_address"
  constexpr const char* table() const { return numbers.table; }
  constexpr const char* number_column() const { return numbers.column; }
};

inline constexpr CashflowTable kExpenseTable{{"expenses", "expense_number", "EXP-", "idx_expenses_number_value"},
                                             "expense_categories",
                                             "expense_date",
                                             "expense_day",
                                             "idx_expenses_day",
                                             "supplier_name",
                                             "supplier_phone",
                                             "supplier_address"};
inline constexpr CashflowTable kIncomeTable{{"incomes", "income_number", "INC-", "idx_incomes_number_value"},
                                            "income_categories",
                                            "income_date",
                                            "income_day",
                                            "idx_incomes_day",
                                            "customer_name",
                                            "customer_phone",
                                            "customer_address"};

// The three series; their indexes are made by the opening sequence.
inline const NumberedSeries& expense_numbers() { return kExpenseTable.numbers; }
inline const NumberedSeries& income_numbers() { return kIncomeTable.numbers; }
const NumberedSeries& imprest_period_numbers();

// The numbers of a series that count as in use: the prefix followed by decimal digits whose value
// (leading zeros aside) is below 2^63 - 1, so that the next number is still a 64-bit integer. A WHERE
// condition with the prefix written into the text: the index below is used only by a query whose
// WHERE holds this condition word for word, never with the prefix bound as a parameter.
std::string number_in_use_condition(const NumberedSeries& series);
// The value of a number in use: its digits as an integer.
std::string number_value_expression(const NumberedSeries& series);
// CREATE INDEX IF NOT EXISTS of the series' partial index over that value.
std::string number_index_sql(const NumberedSeries& series);
// The query of the highest number in use (0 when none), answered from that index.
std::string highest_number_sql(const NumberedSeries& series);

// The WHERE condition of the pending expenses, with the status written into the text: the index of
// the pending expenses holds it, and only a query whose WHERE holds it word for word reads that index.
std::string pending_expenses_condition();

// The day column's value for a date written as the SQL `date_sql` (a column or a parameter): the
// day record_day gives, "YYYY-MM-DD", or '' for a date that names no day. Every writer of a date
// stores it; NULL stands only in a row written without it (by a program that does not know the
// column) until the next open fills it, and a reader works the day out from the date then.
std::string stored_day_sql(const std::string& date_sql);

// The tables of the format (the list in schema.cpp). Helpers that must put a table name into SQL text accept only these.
const std::vector<std::string>& known_tables();
bool is_known_table(std::string_view name);

// Runs one ALTER TABLE ... ADD COLUMN. An error whose text holds "duplicate column name" (ASCII case
// ignored) counts as success; any other error is thrown unchanged ("no such table: x" and the like).
void add_column_if_missing(Connection& conn, const std::string& alter_sql);

// The column names of a known table in column order; a missing table gives an empty list.
std::vector<std::string> table_column_names(Connection& conn, std::string_view table);

// `name` when `columns` holds it (ASCII case ignored), else `fallback`.
std::string pick_column_name(const std::vector<std::string>& columns, std::string_view name, std::string_view fallback);

// True when the known table holds no row. A missing table gives the engine's "no such table" error.
bool table_is_empty(Connection& conn, std::string_view table);

// ASCII lower-casing, as the migration tests of stored CREATE texts use it.
std::string ascii_lower(std::string_view s);

// A savepoint that rolls back unless released. Works inside and outside a transaction, so a
// migration is all-or-nothing whether it runs within the opening sequence or on its own.
class Savepoint {
 public:
  Savepoint(Connection& conn, const char* name);
  ~Savepoint();
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;
  void release();

 private:
  Connection& conn_;
  std::string name_;
  bool open_ = true;
};

}  // namespace varqesh
