// Money and its totals at their edges: the 64-bit range, the ceiling, and totals beyond 64 bits,
// answered saturated or refused. Then an amount in a record reads, writes and is typed as an integer.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>

#include "db/record_fields.h"
#include "records/reader.h"
#include "support/ledger_invariant.h"
#include "util/money.h"

namespace varqesh {
namespace {

using testing::error_text_of;
using testing::without_zwnj;

// These tests run Money and MoneyTotal over tables of edge values and compare each answer with a
// number or with the refusal text for an amount too large. The record test then puts a Money field
// beside a plain int64_t field and demands the same JSON, the same TypeScript type and the same
// reading outcome from both. Refusals are turned into strings, so a wrong value and a wrong error
// show up in the same comparison.
constexpr int64_t kCeiling = kMaxMoneyAmount;

TEST(MoneyArithmetic, RefusesEveryResultBeyondTheRange) {
  struct Case {
    const char* what;
    // A callable, not a Money, so the arithmetic runs inside the loop where its exception can be
    // caught. Computed while the table is built, a refused case would end the test before any
    // check.
    std::function<Money()> result;
    std::optional<int64_t> value;  // none: refused with the ceiling's text
  };
  // The pairs sit one step either side of the limits. -1 - INT64_MAX is exactly INT64_MIN and
  // fits, while 0 - INT64_MIN would be INT64_MAX + 1 and is refused.
  const Case cases[] = {
      {"max + 0", [] { return Money(INT64_MAX) + 0; }, INT64_MAX},
      {"max + 1", [] { return Money(INT64_MAX) + 1; }, std::nullopt},
      {"min + -1", [] { return Money(INT64_MIN) + -1; }, std::nullopt},
      {"min + max", [] { return Money(INT64_MIN) + INT64_MAX; }, -1},
      {"min - 1", [] { return Money(INT64_MIN) - 1; }, std::nullopt},
      {"max - -1", [] { return Money(INT64_MAX) - -1; }, std::nullopt},
      {"0 - min", [] { return Money(0) - INT64_MIN; }, std::nullopt},
      {"-1 - max", [] { return Money(-1) - INT64_MAX; }, INT64_MIN},
      {"-min", [] { return -Money(INT64_MIN); }, std::nullopt},
      {"-max", [] { return -Money(INT64_MAX); }, INT64_MIN + 1},
      {"max += 1",
       [] {
         Money m = INT64_MAX;
         return m += 1;
       },
       std::nullopt},
      {"min -= 1",
       [] {
         Money m = INT64_MIN;
         return m -= 1;
       },
       std::nullopt},
      {"ceiling += ceiling",
       [] {
         // Arithmetic is held to the 64-bit range and not to the ceiling: twice the ceiling is
         // accepted here, and only the separate ceiling check would refuse it.
         Money m = kCeiling;
         return m += kCeiling;
       },
       2 * kCeiling},
      {"-ceiling -= ceiling",
       [] {
         Money m = -kCeiling;
         return m -= kCeiling;
       },
       -2 * kCeiling},
  };
  for (const Case& c : cases) {
    if (c.value) {
      EXPECT_EQ(c.result().value(), *c.value) << c.what;
    } else {
      EXPECT_EQ(error_text_of([&] { c.result(); }), without_zwnj(kAmountTooLargeText)) << c.what;
    }
  }
  // A refused += leaves the amount as it was.
  Money m = INT64_MAX;
  EXPECT_THROW(m += 1, AppError);
  EXPECT_EQ(m.value(), INT64_MAX);
}

TEST(MoneyArithmetic, ComparesAsItsInteger) {
  // Order follows the sign across the whole range. Comparing by subtraction would overflow for
  // values this far apart.
  EXPECT_LT(Money(INT64_MIN), Money(-1));
  EXPECT_LT(Money(-1), 0);
  EXPECT_GT(Money(1), 0);
  EXPECT_EQ(Money(5), 5);
  EXPECT_NE(Money(5), Money(6));
  EXPECT_LE(Money(INT64_MAX), INT64_MAX);
}

TEST(MoneyCeiling, HoldsTheMagnitudeToThePagesExactRange) {
  struct Case {
    int64_t amount;
    bool within;
  };
  // The ceiling is inclusive on both sides, and one step past it fails. INT64_MIN is listed
  // because its negation does not fit an int64_t, so a check that negates first would break on it.
  const Case cases[] = {
      {0, true},          {kCeiling, true},   {-kCeiling, true}, {kCeiling + 1, false}, {-kCeiling - 1, false},
      {INT64_MAX, false}, {INT64_MIN, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Money(c.amount).within_ceiling(), c.within) << c.amount;
    EXPECT_EQ(MoneyTotal(c.amount).within_ceiling(), c.within) << c.amount;
    // An amount within the ceiling must throw nothing, which error_text_of reports as an empty
    // string.
    EXPECT_EQ(error_text_of([&] { Money(c.amount).check_ceiling(); }),
              c.within ? "" : without_zwnj(kAmountTooLargeText))
        << c.amount;
  }
}

TEST(MoneyTotal, SumsBeyondSixtyFourBitsExactly) {
  // Widened first so that expected values such as 3 * max and -min are computed in 128 bits; in
  // int64_t they would overflow.
  const __int128 max = INT64_MAX, min = INT64_MIN;
  struct Case {
    const char* what;
    std::vector<int64_t> added;
    std::vector<int64_t> taken;
    __int128 wide;
    int64_t saturated;
    std::optional<int64_t> checked;  // none: refused with the ceiling's text
  };
  // Only the final sum decides. In "back within" the total reaches 2 * max, then taking one max
  // away brings it to max, and checked() answers again.
  const Case cases[] = {
      {"none", {}, {}, 0, 0, 0},
      {"max", {INT64_MAX}, {}, max, INT64_MAX, INT64_MAX},
      {"max + 1", {INT64_MAX, 1}, {}, max + 1, INT64_MAX, std::nullopt},
      {"three max", {INT64_MAX, INT64_MAX, INT64_MAX}, {}, 3 * max, INT64_MAX, std::nullopt},
      {"back within", {INT64_MAX, INT64_MAX}, {INT64_MAX}, max, INT64_MAX, INT64_MAX},
      {"min", {INT64_MIN}, {}, min, INT64_MIN, INT64_MIN},
      {"min - 1", {INT64_MIN}, {1}, min - 1, INT64_MIN, std::nullopt},
      {"min taken", {}, {INT64_MIN}, -min, INT64_MAX, std::nullopt},
      {"two min", {INT64_MIN, INT64_MIN}, {}, 2 * min, INT64_MIN, std::nullopt},
  };
  for (const Case& c : cases) {
    MoneyTotal t;
    for (const int64_t a : c.added) t += a;
    for (const int64_t a : c.taken) t -= a;
    EXPECT_TRUE(t.wide() == c.wide) << c.what;
    EXPECT_EQ(t.saturated().value(), c.saturated) << c.what;
    EXPECT_EQ(t.fits(), c.checked.has_value()) << c.what;
    // checked() is called bare only where a value is expected, since it throws for a total outside
    // 64 bits.
    if (c.checked)
      EXPECT_EQ(t.checked().value(), *c.checked) << c.what;
    else
      EXPECT_EQ(error_text_of([&] { t.checked(); }), without_zwnj(kAmountTooLargeText)) << c.what;
  }
  // The magnitude of the smallest 64-bit value is beyond the range.
  EXPECT_FALSE(MoneyTotal(min).magnitude().fits());
  // The magnitude of min + 1 is 2^63 - 1, which is INT64_MAX, the largest that still fits.
  EXPECT_EQ(MoneyTotal(min + 1).magnitude().checked().value(), INT64_MAX);
}

// Must keep the same field names in the same order as IntegerRecord. The tests compare the two
// outputs whole, so a field added to one alone fails them for a reason unrelated to Money.
struct MoneyRecord {
  Money amount;
  std::optional<Money> fee;
  static const RecordTable<MoneyRecord>& table() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const RecordTable<MoneyRecord> t({field<&MoneyRecord::amount>("amount"), field<&MoneyRecord::fee>("fee")});
    return t;
  }
};

struct IntegerRecord {
  int64_t amount = 0;
  std::optional<int64_t> fee;
  static const RecordTable<IntegerRecord>& table() {
    static const RecordTable<IntegerRecord> t(
        {field<&IntegerRecord::amount>("amount"), field<&IntegerRecord::fee>("fee")});
    return t;
  }
};

TEST(MoneyInRecords, ReadsWritesAndIsTypedAsAnInteger) {
  // One pass with the fee absent and one with it at INT64_MIN, so both states of the optional are
  // written.
  for (const std::optional<int64_t>& fee : {std::optional<int64_t>{}, std::optional<int64_t>{INT64_MIN}}) {
    MoneyRecord m{INT64_MAX, fee ? std::optional<Money>(*fee) : std::nullopt};
    const IntegerRecord i{INT64_MAX, fee};
    EXPECT_EQ(MoneyRecord::table().to_json(m), IntegerRecord::table().to_json(i));
    std::string money_text, integer_text;
    MoneyRecord::table().append_json(money_text, m, KeyOrder::Ascending);
    IntegerRecord::table().append_json(integer_text, i, KeyOrder::Ascending);
    EXPECT_EQ(money_text, integer_text);
  }
  TsTypes types;
  std::vector<std::string> money_types, integer_types;
  for (const TsMember& t : MoneyRecord::table().ts_members(types)) money_types.push_back(t.type);
  for (const TsMember& t : IntegerRecord::table().ts_members(types)) integer_types.push_back(t.type);
  // The literal list pins the types themselves; the next comparison alone would also pass if both
  // records changed together.
  EXPECT_EQ(money_types, (std::vector<std::string>{"number", "number | null"}));
  EXPECT_EQ(money_types, integer_types);

  // As an argument: the same values and the same refusals as an i64.
  const auto outcome = [](const auto& read, const Json& value) -> std::string {
    try {
      // Value and refusal both become a string, so one comparison covers either outcome. An
      // exception other than DecodeError is not caught here and fails the test.
      return std::to_string(read(value));
    } catch (const DecodeError& e) {
      return e.what();
    }
  };
  const auto as_money = [](const Json& v) { return read_value<Money>(v).value(); };
  const auto as_integer = [](const Json& v) { return read_value<int64_t>(v); };
  // Both 64-bit limits, the number one past the upper limit, and five as a string and as a
  // decimal. The check asks only that Money and int64_t agree on each text, not which of them are
  // refused.
  for (const char* text :
       {"9223372036854775807", "-9223372036854775808", "9223372036854775808", "\"5\"", "5.0", "null", "true"}) {
    const Json value = Json::parse(text);
    EXPECT_EQ(outcome(as_money, value), outcome(as_integer, value)) << text;
  }
  EXPECT_EQ(read_value<std::optional<Money>>(Json(nullptr)), std::nullopt);

  // From a row: the same values and the same failures as an integer column.
  Connection db(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  // The selects build their rows from literals, so the in-memory database needs no tables; the
  // column aliases match the field names.
  const auto row_outcome = [&](const auto& table, const std::string& select) -> std::string {
    try {
      std::string text;
      table.append_json(text, db.query_row(select, {}, table.reader()), KeyOrder::Declared);
      return text;
    } catch (const AppError& e) {
      return e.what();
    }
  };
  // After two good rows come text in the amount, a fraction in the optional fee, and NULL in the
  // amount, which is not optional.
  for (const char* select :
       {"SELECT 9223372036854775807 AS amount, NULL AS fee", "SELECT -5 AS amount, 7 AS fee",
        "SELECT 'x' AS amount, 1 AS fee", "SELECT 1 AS amount, 2.5 AS fee", "SELECT NULL AS amount, 1 AS fee"})
    EXPECT_EQ(row_outcome(MoneyRecord::table(), select), row_outcome(IntegerRecord::table(), select)) << select;
}

}  // namespace
}  // namespace varqesh
