// The receive time limits of the LAN server's connections, and the thread that shuts down a
// connection past its limit.
#include "server/connection_watch.h"

#include <sys/socket.h>

#include <algorithm>

namespace varqesh {

namespace {

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(ConnectionWatch::Clock::now().time_since_epoch()).count();
}

}  // namespace

ConnectionWatch::ConnectionWatch(std::chrono::milliseconds receive_limit)
    : receive_limit_(receive_limit), thread_([this] { watch(); }) {}

ConnectionWatch::~ConnectionWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stopping_changed_.notify_all();
  thread_.join();
  for (Watched* c : connections_) delete c;
}

ConnectionWatch::Watched* ConnectionWatch::opened(int fd) {
  auto* connection = new Watched(fd);
  ready(connection);
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.insert(connection);
  return connection;
}

void ConnectionWatch::closed(Watched* connection) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.erase(connection);
  }
  delete connection;
}

void ConnectionWatch::ready(Watched* connection) const {
  connection->deadline_.store(deadline_from_now(), std::memory_order_relaxed);
}

size_t ConnectionWatch::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_.size();
}

int64_t ConnectionWatch::deadline_from_now() const {
  return now_ns() + std::chrono::duration_cast<std::chrono::nanoseconds>(receive_limit_).count();
}

void ConnectionWatch::watch() {
  // A limit is kept to within an eighth of itself (a quarter of a second at most).
  const auto step = std::clamp<std::chrono::milliseconds>(receive_limit_ / 8, std::chrono::milliseconds(10),
                                                          std::chrono::milliseconds(250));
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_changed_.wait_for(lock, step, [&] { return stopping_; })) {
    const int64_t now = now_ns();
    for (Watched* c : connections_) {
      const int64_t deadline = c->deadline_.load(std::memory_order_relaxed);
      // Shut down, not closed: the socket stays the HTTP layer's, which sees it end and closes it.
      if (deadline != 0 && deadline < now) {
        ::shutdown(c->fd_, SHUT_RDWR);
        c->deadline_.store(0, std::memory_order_relaxed);
      }
    }
  }
}

}  // namespace varqesh
