// The next record number of a series. Table, column and prefix come from the book's fixed list of
// series (db/schema.h), never from input.
#include "areas/cashflow/record_numbers.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "db/schema.h"
#include "db/sqlite.h"
#include "util/error.h"

namespace varqesh {

namespace {

const NumberedSeries& series_of(RecordSeries series) {
  switch (series) {
    case RecordSeries::Expense:
      return expense_numbers();
    case RecordSeries::Income:
      return income_numbers();
    case RecordSeries::ImprestPeriod:
      break;
  }
  return imprest_period_numbers();
}

// The number after `base`, zero-padded to six digits, when it is a 64-bit value and no record holds
// it (its exact text: the column is unique by text).
std::optional<std::string> free_number_after(Connection& conn, const NumberedSeries& s, int64_t base) {
  if (base == std::numeric_limits<int64_t>::max()) return std::nullopt;
  std::string digits = std::to_string(base + 1);
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  std::string number = s.prefix + digits;
  const int64_t taken = conn.query_integer(
      "SELECT EXISTS (SELECT 1 FROM " + std::string(s.table) + " WHERE " + s.column + " = ?1)", {number});
  if (taken) return std::nullopt;
  return number;
}

// The highest number in use whose next number is free and below the largest 64-bit value (0 when
// none): where numbering goes on when the number after the highest is taken. The index of numbers
// in use leaves out the largest value, so a number just below it never counts as followed here.
std::string highest_followed_number_sql(const NumberedSeries& s) {
  const std::string table = s.table;
  const std::string value = number_value_expression(s);
  const std::string outer_value = "CAST(substr(a." + std::string(s.column) + ", 5) AS INTEGER)";
  // Walked down the index from the top, so it stops at the first number that can be followed.
  return "SELECT COALESCE((SELECT " + value + " FROM " + table + " AS a WHERE " + number_in_use_condition(s) + " AND " +
         value + " < 9223372036854775806 AND NOT EXISTS (SELECT 1 FROM " + table + " AS b WHERE " +
         number_in_use_condition(s) + " AND " + value + " = " + outer_value + " + 1) ORDER BY " + value +
         " DESC LIMIT 1), 0)";
}

}  // namespace

std::string next_record_number(Connection& conn, RecordSeries series) {
  const NumberedSeries& s = series_of(series);
  const int64_t count = conn.query_integer("SELECT COUNT(*) FROM " + std::string(s.table));
  // The highest number in use, read from the series' partial index. Only values whose next one is
  // still a 64-bit integer take part, so the cast is exact and a number typed at the limit never
  // stops the series.
  const int64_t highest = conn.query_integer(highest_number_sql(s));
  if (auto number = free_number_after(conn, s, std::max(count, highest))) return *number;
  // The number after the highest is the largest 64-bit value and in use (typed, or proposed once
  // after a number typed just below it): numbering goes on after the highest number that can be
  // followed.
  const int64_t followed = conn.query_integer(highest_followed_number_sql(s));
  if (auto number = free_number_after(conn, s, std::max(count, followed))) return *number;
  throw AppError(kNoFreeRecordNumberText);
}

}  // namespace varqesh
