// Records of the imprest periods: a period as the form sends it (ImprestPeriodInput), and the
// results: a period as read with its computed totals, one expense of a period and one top-up (an
// income) of a period. The results are only written to JSON, never read from it: every key present,
// an absent optional value as null, in declaration order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/record_fields.h"
#include "db/sqlite.h"
#include "records/input_fields.h"
#include "util/json.h"

namespace varqesh {

struct ImprestPeriodInput {
  std::optional<std::string> period_number;
  std::string title;
  std::optional<int64_t> holder_contact_id;
  std::optional<std::string> holder_name;
  std::optional<int64_t> account_id;
  std::string start_date;
  std::optional<std::string> end_date;
  int64_t cap_amount = 0;
  std::optional<int64_t> opening_amount;
  std::optional<std::string> notes;

  static constexpr std::string_view record_name = "ImprestPeriodInput";
  // Stored: the title and start date trimmed, the other texts trimmed with a blank one as NULL, no
  // opening amount as 0; the number (typed, or the next one) is the INSERT's own and is never edited.
  static const InputTable<ImprestPeriodInput>& fields();
};

struct ImprestPeriod {
  int64_t id = 0;
  std::optional<std::string> period_number;
  std::string title;
  std::optional<int64_t> holder_contact_id;
  std::optional<std::string> holder_name;
  std::optional<int64_t> account_id;
  std::string start_date;
  std::optional<std::string> end_date;
  int64_t cap_amount = 0;
  int64_t opening_amount = 0;
  std::string status;
  std::optional<std::string> settled_at;
  std::optional<int64_t> settlement_amount;
  std::optional<std::string> notes;
  std::optional<std::string> created_at;
  int64_t spent_amount = 0;
  int64_t charged_amount = 0;
  int64_t remaining_amount = 0;
  int64_t expense_count = 0;
  Json to_json() const;
  static constexpr const char* ts_name = "ImprestPeriod";
  static const RecordTable<ImprestPeriod>& table();
};

struct ImprestPeriodExpense {
  int64_t id = 0;
  std::string expense_number;
  std::string expense_date;
  std::string category_name;
  int64_t amount = 0;
  int64_t total_amount = 0;
  std::optional<std::string> description;
  std::optional<std::string> supplier_name;
  std::string payment_method;
  std::string payment_status;
  Json to_json() const;
  static constexpr const char* ts_name = "ImprestPeriodExpense";
  static const RecordTable<ImprestPeriodExpense>& table();
};

struct ImprestPeriodIncome {
  int64_t id = 0;
  std::string income_number;
  std::string income_date;
  std::string category_name;
  int64_t amount = 0;
  int64_t total_amount = 0;
  std::optional<std::string> description;
  std::string payment_method;
  std::string payment_status;
  Json to_json() const;
  static constexpr const char* ts_name = "ImprestPeriodIncome";
  static const RecordTable<ImprestPeriodIncome>& table();
};

// The fields of each result record: its JSON form and its row reader, by column name.
//
// A period's row holds its stored fields under their keys, and the spent sum, the charged sum
// (wide_sum totals, db/sqlite.h) and the expense count as spent, charged and cnt. The remaining amount
// is worked out in 128 bits. A total beyond 64 bits (records written before the money ceiling held) is
// answered as the nearest 64-bit value, for that period alone: the totals never fail the read, so one
// period's totals never stop the list of all of them.
const RecordTable<ImprestPeriod>& imprest_period_fields();
const RecordTable<ImprestPeriodExpense>& imprest_period_expense_fields();
const RecordTable<ImprestPeriodIncome>& imprest_period_income_fields();

}  // namespace varqesh
