// Failure counting per remote address.
#include "server/throttle.h"

#include <algorithm>

namespace varqesh {

namespace {

// Addresses kept before quiet ones are swept out; a LAN has far fewer.
constexpr size_t kSweepAbove = 1024;

// Needs at least kFreeFailures failures, or the shift count would be negative. The 5th failure
// gives 1 second, the 6th 2, the 13th 256; the 14th would give 512 and is cut to 300.
std::chrono::seconds delay_after(int failures) {
  const int doublings = std::min(failures - FailureThrottle::kFreeFailures, 16);
  const auto delay = FailureThrottle::kFirstDelay * (int64_t{1} << doublings);
  return std::min<std::chrono::seconds>(delay, FailureThrottle::kLongestDelay);
}

std::chrono::seconds whole_seconds_until(std::chrono::steady_clock::time_point later,
                                         std::chrono::steady_clock::time_point now) {
  // Rounded up, so 1.2 seconds left is reported as 2 and a client that waits that long does not
  // come back too early.
  const auto left = std::chrono::ceil<std::chrono::seconds>(later - now);
  return std::max(left, std::chrono::seconds{1});
}

}  // namespace

FailureThrottle::FailureThrottle(Clock clock) : clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

FailureThrottle::Attempt::Attempt(FailureThrottle& throttle, std::string address)
    : throttle_(throttle), address_(std::move(address)), wait_(throttle.begin(address_)) {}

FailureThrottle::Attempt::~Attempt() {
  // A refused attempt was never counted in in_flight, so it must not be finished.
  if (allowed()) throttle_.finish(address_, succeeded_);
}

std::optional<std::chrono::seconds> FailureThrottle::begin(const std::string& address) {
  const TimePoint now = clock_();
  std::lock_guard<std::mutex> lock(mutex_);
  // Swept before the reference below is taken, since the sweep could erase a fresh entry and leave
  // that reference dangling.
  if (entries_.size() > kSweepAbove) forget_quiet_entries(now);
  Entry& e = entries_[address];
  // Not reset while attempts run: in_flight would drop to 0 and their finish would take it below.
  if (e.failures > 0 && e.in_flight == 0 && now - e.last_failure >= kForgetAfter) e = Entry{};
  if (now < e.shut_until) return whole_seconds_until(e.shut_until, now);
  // After 3 failures two attempts may run at once; from the 4th failure on, one.
  const int free_left = std::max(kFreeFailures - e.failures, 1);
  if (e.in_flight >= free_left) return std::chrono::seconds{1};
  ++e.in_flight;
  return std::nullopt;
}

void FailureThrottle::finish(const std::string& address, bool succeeded) {
  const TimePoint now = clock_();
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = entries_.find(address);
  if (it == entries_.end()) return;
  Entry& e = it->second;
  --e.in_flight;
  if (!succeeded) {
    ++e.failures;
    e.last_failure = now;
    if (e.failures >= kFreeFailures) e.shut_until = now + delay_after(e.failures);
  }
  // An entry with failures stays even after a success, which keeps its count.
  if (e.failures == 0 && e.in_flight == 0) entries_.erase(it);
}

// The caller holds mutex_.
void FailureThrottle::forget_quiet_entries(TimePoint now) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    const Entry& e = it->second;
    const bool quiet = e.in_flight == 0 && now >= e.shut_until && now - e.last_failure >= kForgetAfter;
    it = quiet ? entries_.erase(it) : std::next(it);
  }
}

}  // namespace varqesh
