// The next record number of a series. Table, column and prefix come from the book's fixed list of
// series (db/schema.h), never from input.
#include "areas/cashflow/record_numbers.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "db/schema.h"
#include "db/sqlite.h"
#include "util/error.h"

namespace varqesh {

namespace {

const NumberedSeries& series_of(RecordSeries series) {
  switch (series) {
    case RecordSeries::Expense: return expense_numbers();
    case RecordSeries::Income: return income_numbers();
    case RecordSeries::ImprestPeriod: break;
  }
  return imprest_period_numbers();
}

}  // namespace

std::string next_record_number(Connection& conn, RecordSeries series) {
  const NumberedSeries& s = series_of(series);
  const int64_t count = conn.query_integer("SELECT COUNT(*) FROM " + std::string(s.table));
  // The highest number in use, read from the series' partial index. Only values whose next one is
  // still a 64-bit integer take part, so the cast is exact and a number typed at the limit never
  // stops the series.
  const int64_t highest = conn.query_integer(highest_number_sql(s));
  const int64_t base = std::max(count, highest);
  // Only a table of 2^63 - 1 rows gets here.
  if (base == std::numeric_limits<int64_t>::max()) throw AppError("integer overflow", ErrorKind::OutOfRange);
  std::string digits = std::to_string(base + 1);
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  return s.prefix + digits;
}

}  // namespace varqesh
