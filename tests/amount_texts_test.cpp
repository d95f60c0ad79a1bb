// The Persian amount and digit texts of the financial events, over a table of values that covers
// every group boundary, both signs and the two ends of the 64-bit range.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "areas/calendar/amount_texts.h"

using namespace varqesh;

TEST(AmountTexts, FormatThousands) {
  const struct {
    int64_t value;
    const char* text;
  } cases[] = {
      {0, "۰"},
      {7, "۷"},
      {999, "۹۹۹"},
      {1000, "۱,۰۰۰"},
      {-1000, "-۱,۰۰۰"},
      {40250000, "۴۰,۲۵۰,۰۰۰"},
      {-4567, "-۴,۵۶۷"},
      {-456, "-۴۵۶"},
      {-456789, "-۴۵۶,۷۸۹"},
      {100000, "۱۰۰,۰۰۰"},
      {1000000, "۱,۰۰۰,۰۰۰"},
      {std::numeric_limits<int64_t>::max(), "۹,۲۲۳,۳۷۲,۰۳۶,۸۵۴,۷۷۵,۸۰۷"},
      {std::numeric_limits<int64_t>::min(), "-۹,۲۲۳,۳۷۲,۰۳۶,۸۵۴,۷۷۵,۸۰۸"},
      {std::numeric_limits<int64_t>::min() + 1, "-۹,۲۲۳,۳۷۲,۰۳۶,۸۵۴,۷۷۵,۸۰۷"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_thousands(c.value), c.text) << c.value;
}

TEST(AmountTexts, ToPersianDigitsChangesOnlyAsciiDigits) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"0123456789", "۰۱۲۳۴۵۶۷۸۹"},
      {"قسط 12 — F-07/b", "قسط ۱۲ — F-۰۷/b"},
      {"بدون رقم", "بدون رقم"},
      // Arabic-Indic and Persian digits already there stay as they are.
      {"٣ ۴ 5", "٣ ۴ ۵"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_persian_digits(c.text), c.expected) << c.text;
}
