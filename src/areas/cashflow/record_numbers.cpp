// The next record number of a series. Table, column and prefix come from the fixed list below, never
// from input.
#include "areas/cashflow/record_numbers.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "db/sqlite.h"
#include "util/error.h"

namespace varqesh {

namespace {

struct Series {
  const char* table;
  const char* column;
  const char* prefix;  // four ASCII characters
};

const Series& series_of(RecordSeries series) {
  static const Series expense{"expenses", "expense_number", "EXP-"};
  static const Series income{"incomes", "income_number", "INC-"};
  static const Series period{"imprest_periods", "period_number", "IMP-"};
  switch (series) {
    case RecordSeries::Expense: return expense;
    case RecordSeries::Income: return income;
    case RecordSeries::ImprestPeriod: break;
  }
  return period;
}

}  // namespace

std::string next_record_number(Connection& conn, RecordSeries series) {
  const Series& s = series_of(series);
  const std::string table = s.table;
  const std::string col = s.column;
  const int64_t count =
      conn.query_integer("SELECT COUNT(*) FROM " + table);
  // The digits after the prefix without leading zeros. Only values whose next one is still a 64-bit
  // integer take part, so the cast is exact (a longer run would saturate) and a number typed at the
  // limit never stops the series.
  const int64_t highest = conn.query_integer(
      "SELECT COALESCE(MAX(CAST(d AS INTEGER)), 0) FROM (SELECT ltrim(substr(" + col + ", 5), '0') AS d FROM " +
          table + " WHERE substr(" + col + ", 1, 4) = ?1 AND length(" + col + ") > 4 AND substr(" + col +
          ", 5) NOT GLOB '*[^0-9]*') WHERE length(d) < 19 OR (length(d) = 19 AND d < '9223372036854775807')",
      {std::string(s.prefix)});
  const int64_t base = std::max(count, highest);
  // Only a table of 2^63 - 1 rows gets here.
  if (base == std::numeric_limits<int64_t>::max()) throw AppError("integer overflow", ErrorKind::OutOfRange);
  std::string digits = std::to_string(base + 1);
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  return s.prefix + digits;
}

}  // namespace varqesh
