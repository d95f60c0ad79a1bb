// The shared database state: the swap of its connection.
#include "db/state.h"

namespace varqesh {

void DbState::swap(std::unique_ptr<Connection> conn) {
  std::unique_ptr<Connection> old;
  ++swaps_waiting_;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    --swaps_waiting_;
    old = std::move(conn_);
    conn_ = std::move(conn);
  }
  // The old connection closes here, outside the lock; a failure to close is of no consequence.
}

}  // namespace varqesh
