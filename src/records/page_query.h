// What every list read a page at a time shares: the bounds of a page (its offset and its limit of
// rows, with the texts that refuse them) and the WHERE clause of its query, put together from fixed
// fragments with every value the page asks for bound as a parameter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "db/sqlite.h"
#include "util/error.h"

namespace varqesh {

inline constexpr const char* kNegativeOffsetText = "شروع صفحه نمی‌تواند منفی باشد";
inline constexpr const char* kPageLimitText = "اندازهٔ صفحه باید از ۱ تا ۱۰۰۰ ردیف باشد";
inline constexpr int64_t kMaxPageLimit = 1000;

// The page's offset (0 when none is given); refuses a negative offset and a limit outside
// 1..kMaxPageLimit (no limit: every row from the offset).
inline int64_t checked_page_offset(const std::optional<int64_t>& offset, const std::optional<int64_t>& limit) {
  if (offset.value_or(0) < 0) throw AppError(kNegativeOffsetText);
  if (limit && (*limit < 1 || *limit > kMaxPageLimit)) throw AppError(kPageLimitText);
  return offset.value_or(0);
}

// The WHERE clause of a page query and the values it binds.
struct PageFilter {
  std::string where;
  SqlParams params;

  // "?N" for the next parameter, bound to `value`.
  std::string bind(SqlValue value) {
    params.push_back(std::move(value));
    return "?" + std::to_string(params.size());
  }
};

}  // namespace varqesh
