// The request lock: a queue of waiters, each handed the lock in turn by the one before it.
#include "server/request_lock.h"

namespace varqesh {

RequestLock::Turn::Turn(RequestLock& lock) : lock_(lock) {
  std::unique_lock<std::mutex> guard(lock_.mutex_);
  if (!lock_.held_) {
    lock_.held_ = true;
    return;
  }
  Waiter me;
  lock_.queue_.push_back(&me);
  me.called.wait(guard, [&] { return me.its_turn; });
}

RequestLock::Turn::~Turn() {
  std::lock_guard<std::mutex> guard(lock_.mutex_);
  if (lock_.queue_.empty()) {
    lock_.held_ = false;
    return;
  }
  // Handed straight to the next in line: the lock stays held, so nobody can overtake it.
  Waiter* next = lock_.queue_.front();
  lock_.queue_.pop_front();
  next->its_turn = true;
  next->called.notify_one();
}

size_t RequestLock::waiting() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return queue_.size();
}

}  // namespace varqesh
