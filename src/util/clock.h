// Today's date as the program sees it: the local calendar day of the machine's clock, the one place
// every body that dates something or compares with today asks. Tests fix the day with FixedToday.
#pragma once

#include <string>

namespace varqesh {

// Today's local calendar date as "YYYY-MM-DD", or the day a FixedToday has set.
std::string local_today();

// Makes local_today() answer `day` (given as "YYYY-MM-DD") for the whole process while the guard
// lives; the clock answers again once it ends. For tests only; guards do not nest.
class FixedToday {
 public:
  explicit FixedToday(std::string day);
  ~FixedToday();
  FixedToday(const FixedToday&) = delete;
  FixedToday& operator=(const FixedToday&) = delete;
};

}  // namespace varqesh
