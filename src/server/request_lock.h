// The LAN server's request lock: the login, password-reset and invoke routes each run their work
// behind it, so at most one of them runs at a time, and they run in the order in which they asked.
// It guards no data of its own; the health and logout routes never take it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace varqesh {

class RequestLock {
 public:
  // Holds the lock while alive.
  class Turn {
   public:
    explicit Turn(RequestLock& lock);
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    RequestLock& lock_;
  };

  // Waits, without a time limit, until every request that asked earlier has had its turn.
  Turn take() { return Turn(*this); }

  // How many requests are waiting for their turn right now (the holder not counted).
  size_t waiting() const;

 private:
  // One waiting request: woken alone when its turn comes, so a release wakes one thread, not all.
  struct Waiter {
    std::condition_variable called;
    bool its_turn = false;
  };

  mutable std::mutex mutex_;
  bool held_ = false;
  std::deque<Waiter*> queue_;  // in order of asking
};

}  // namespace varqesh
