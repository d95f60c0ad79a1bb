// The shared database state: the swap of its connection.
#include "db/state.h"

namespace varqesh {

void DbState::swap(std::unique_ptr<Connection> conn, const std::function<void()>& while_locked) {
  std::unique_ptr<Connection> old;
  ++swaps_waiting_;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    --swaps_waiting_;
    if (while_locked) while_locked();
    old = std::move(conn_);
    conn_ = std::move(conn);
  }
  // The old connection closes here, outside the lock; a failure to close is of no consequence.
}

}  // namespace varqesh
