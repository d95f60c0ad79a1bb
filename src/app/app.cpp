// The application handle: installing the book's connection, once as the shared state and later by
// swapping it in.
#include "app/app.h"

namespace varqesh {

void AppHandle::install_connection(std::unique_ptr<Connection> conn, const std::function<void()>& while_locked) {
  std::lock_guard<std::mutex> guard(install_mutex_);
  if (owned_) {
    owned_->swap(std::move(conn), while_locked);
    return;
  }
  if (while_locked) while_locked();
  owned_ = std::make_unique<DbState>(std::move(conn));
  db_.store(owned_.get(), std::memory_order_release);
}

}  // namespace varqesh
