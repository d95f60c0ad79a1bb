// The LAN server's request lock: the login, password-reset and invoke routes each run their work
// behind it, so at most one of them runs at a time, and they run in the order in which they asked.
// It guards no data of its own; the health and logout routes never take it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
  mutable std::mutex mutex_;
  std::condition_variable turn_changed_;
  uint64_t next_ticket_ = 0;
  uint64_t now_serving_ = 0;
};

}  // namespace varqesh
