// Record numbers of the series the program issues: "EXP-" (expenses), "INC-" (incomes) and "IMP-"
// (imprest periods). The next number is one more than the larger of the table's row count and the
// highest number in use with the prefix, zero-padded to six digits, so a deletion never makes the
// next proposal collide with a number still in use.
#pragma once

#include <string>

namespace varqesh {

class Connection;

enum class RecordSeries { Expense, Income, ImprestPeriod };

// No free number can be proposed; the user types one.
inline constexpr const char* kNoFreeRecordNumberText =
    "شماره آزادی برای ثبت خودکار باقی نمانده است؛ شماره را دستی وارد کنید";

// The next number of the series, always one no record holds. Only numbers that are the prefix
// followed by decimal digits whose next value is still a 64-bit integer count as in use:
// "EXP-9223372036854775807" takes no part. When the number after the highest is taken (the largest
// 64-bit value, typed or proposed after a number typed just below it), numbering goes on after the
// highest number whose next one is free. Fails with kNoFreeRecordNumberText when no free number can
// be made, and with the database's text when a query fails; it writes nothing.
std::string next_record_number(Connection& conn, RecordSeries series);

}  // namespace varqesh
