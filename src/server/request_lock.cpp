// A ticket lock: each request draws the next number and waits until it is called, which gives the
// first-come order that a plain mutex does not promise.
#include "server/request_lock.h"

namespace varqesh {

RequestLock::Turn::Turn(RequestLock& lock) : lock_(lock) {
  std::unique_lock<std::mutex> guard(lock_.mutex_);
  const uint64_t ticket = lock_.next_ticket_++;
  lock_.turn_changed_.wait(guard, [&] { return lock_.now_serving_ == ticket; });
}

RequestLock::Turn::~Turn() {
  {
    std::lock_guard<std::mutex> guard(lock_.mutex_);
    ++lock_.now_serving_;
  }
  lock_.turn_changed_.notify_all();
}

size_t RequestLock::waiting() const {
  std::lock_guard<std::mutex> guard(mutex_);
  const uint64_t queued = next_ticket_ - now_serving_;
  return queued == 0 ? 0 : static_cast<size_t>(queued - 1);
}

}  // namespace varqesh
