// The request lock: a queue of turns and the one thread that runs them in order.
#include "server/request_lock.h"

#include <utility>

namespace varqesh {

RequestLock::RequestLock() : thread_([this] { run_turns(); }) {}

RequestLock::~RequestLock() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    ending_ = true;
  }
  queued_.notify_one();
  thread_.join();
}

void RequestLock::queue(Turn turn) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    turns_.push_back(std::move(turn));
    wake = idle_ && !held_;
  }
  // A thread busy with turns finds this one when it looks for its next, and a turn run by the thread
  // that found the lock free wakes it as it ends; only a sleeping thread with a free lock needs the
  // signal.
  if (wake) queued_.notify_one();
}

bool RequestLock::run_if_free(const Turn& turn) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (held_ || !turns_.empty()) return false;
    held_ = true;
  }
  turn();
  bool wake = false;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    held_ = false;
    wake = idle_ && !turns_.empty();
  }
  // The hand-over to a turn that waits meanwhile; with nobody waiting, no thread is woken.
  if (wake) queued_.notify_one();
  return true;
}

size_t RequestLock::waiting() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return turns_.size();
}

void RequestLock::run_turns() {
  std::unique_lock<std::mutex> guard(mutex_);
  for (;;) {
    if (turns_.empty() || held_) {
      if (turns_.empty() && ending_) return;
      idle_ = true;
      queued_.wait(guard, [&] { return (!turns_.empty() && !held_) || (turns_.empty() && ending_); });
      idle_ = false;
      continue;
    }
    Turn turn = std::move(turns_.front());
    turns_.pop_front();
    held_ = true;
    guard.unlock();
    turn();
    // The turn's own state goes before the next turn begins.
    turn = nullptr;
    guard.lock();
    held_ = false;
  }
}

}  // namespace varqesh
