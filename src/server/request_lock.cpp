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
    wake = idle_;
  }
  // A thread busy with turns finds this one when it looks for its next; only a sleeping one needs
  // the signal.
  if (wake) queued_.notify_one();
}

size_t RequestLock::waiting() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return turns_.size();
}

void RequestLock::run_turns() {
  std::unique_lock<std::mutex> guard(mutex_);
  for (;;) {
    if (turns_.empty()) {
      if (ending_) return;
      idle_ = true;
      queued_.wait(guard, [&] { return !turns_.empty() || ending_; });
      idle_ = false;
      continue;
    }
    Turn turn = std::move(turns_.front());
    turns_.pop_front();
    guard.unlock();
    turn();
    // The turn's own state goes before the next turn begins.
    turn = nullptr;
    guard.lock();
  }
}

}  // namespace varqesh
