// The local day of the machine's clock, and the fixed day tests put in its place.
#include "util/clock.h"

#include <ctime>
#include <mutex>
#include <optional>
#include <utility>

namespace varqesh {

namespace {

std::mutex fixed_mutex;
std::optional<std::string> fixed_day;

}  // namespace

std::string local_today() {
  {
    std::lock_guard<std::mutex> lock(fixed_mutex);
    if (fixed_day) return *fixed_day;
  }
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

FixedToday::FixedToday(std::string day) {
  std::lock_guard<std::mutex> lock(fixed_mutex);
  fixed_day = std::move(day);
}

FixedToday::~FixedToday() {
  std::lock_guard<std::mutex> lock(fixed_mutex);
  fixed_day.reset();
}

}  // namespace varqesh
