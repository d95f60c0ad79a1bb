// The brake on guessing: failed logins and failed password resets counted per remote address. The
// first five failures cost nothing; from then on each failure shuts the address out for a while,
// 1 second after the fifth, doubling with each further failure up to 5 minutes. While an address is
// shut out its attempts are answered at once (429) without taking the request lock, so a flood
// neither guesses a password nor holds up the other PCs, and no server thread sleeps.
//
// Attempts that run at the same time count ahead: an address never has more attempts under way
// than it has free failures left (one at a time once they are used up), so opening many
// connections at once gains nothing. A success does not wipe the count (a user with an account of
// their own could otherwise guess another's password between own logins); an address's failures
// are forgotten after 15 minutes without one.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace varqesh {

class FailureThrottle {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr int kFreeFailures = 5;
  static constexpr std::chrono::seconds kFirstDelay{1};
  static constexpr std::chrono::seconds kLongestDelay{300};
  static constexpr std::chrono::minutes kForgetAfter{15};

  // `clock` gives the time (tests pass their own); empty: the steady clock.
  explicit FailureThrottle(Clock clock = {});

  // One attempt from one address: allowed or not when made; when allowed, counted as failed
  // unless succeeded() is called before it ends.
  class Attempt {
   public:
    Attempt(FailureThrottle& throttle, std::string address);
    ~Attempt();
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;

    bool allowed() const { return !wait_; }
    // How long the address should wait before it tries again (whole seconds, at least 1).
    std::chrono::seconds retry_after() const { return wait_.value_or(std::chrono::seconds{0}); }
    void succeeded() { succeeded_ = true; }

   private:
    FailureThrottle& throttle_;
    std::string address_;
    std::optional<std::chrono::seconds> wait_;
    bool succeeded_ = false;
  };

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  struct Entry {
    int failures = 0;
    int in_flight = 0;
    TimePoint last_failure{};
    TimePoint shut_until{};
  };

  std::optional<std::chrono::seconds> begin(const std::string& address);
  void finish(const std::string& address, bool succeeded);
  void forget_quiet_entries(TimePoint now);

  Clock clock_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace varqesh
