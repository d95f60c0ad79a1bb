// The worker pool: a fixed set of threads taking tasks from one queue in order of arrival.
#include "dispatch/worker_pool.h"

#include <algorithm>

namespace varqesh {

WorkerPool::WorkerPool(size_t threads) {
  waiting_.reserve(threads);
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() { shutdown(); }

bool WorkerPool::submit(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return false;
  queue_.push_back(std::move(task));
  // Woken under the lock: a waiter's state lives on its thread's stack, which is gone once that
  // thread has seen the pool stopping and ended.
  if (!waiting_.empty()) {
    Waiter* waiter = waiting_.back();
    waiting_.pop_back();
    waiter->woken = true;
    waiter->wake.notify_one();
  }
  return true;
}

void WorkerPool::shutdown() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
    for (Waiter* waiter : waiting_) waiter->wake.notify_one();
    waiting_.clear();
  }
  for (std::thread& t : threads_) {
    if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
  }
}

void WorkerPool::run() {
  Waiter self;
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // A woken thread may find the queue empty (a thread that had just finished took the task
      // first); it then waits again.
      while (!stopping_ && queue_.empty()) {
        self.woken = false;
        waiting_.push_back(&self);
        self.wake.wait(lock, [&] { return self.woken || stopping_; });
      }
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

size_t WorkerPool::idle_workers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_.size();
}

WorkerPool& WorkerPool::commands() {
  static WorkerPool pool(std::max<size_t>(4, std::thread::hardware_concurrency()));
  return pool;
}

}  // namespace varqesh
