// The shared database state: the one connection of the program behind one blocking lock. Every
// command body holds the lock for its whole run. A body that fails releases it like any other
// (scoped guard), so a failure never leaves the lock unusable.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "db/sqlite.h"

namespace varqesh {

class DbState {
 public:
  explicit DbState(std::unique_ptr<Connection> conn) : conn_(std::move(conn)) {}

  // Holds the lock while alive and gives the connection.
  class Guard {
   public:
    explicit Guard(DbState& s) : lock_(s.mutex_), conn_(*s.conn_) {}
    Connection& conn() { return conn_; }
    Connection* operator->() { return &conn_; }

   private:
    std::unique_lock<std::mutex> lock_;
    Connection& conn_;
  };

  Guard lock() { return Guard(*this); }

  // Waits for the running holder, then puts `conn` in place of the current connection, which is closed.
  // `while_locked`, when given, runs first under the same hold of the lock, so that what it changes
  // and the new connection reach the next holder together; if it throws, nothing is swapped.
  void swap(std::unique_ptr<Connection> conn, const std::function<void()>& while_locked = {});

  // How many swaps are waiting for the running holder right now; lets a caller see that a swap is
  // held back by a running command.
  int swaps_waiting() const { return swaps_waiting_.load(); }

 private:
  std::mutex mutex_;
  std::unique_ptr<Connection> conn_;
  std::atomic<int> swaps_waiting_{0};
};

}  // namespace varqesh
