// The worker threads that run the asynchronous commands: a fixed number of threads (one per core,
// at least four) taking tasks from one queue in order of arrival.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace varqesh {

class WorkerPool {
 public:
  explicit WorkerPool(size_t threads);
  ~WorkerPool();  // stops taking tasks, lets running ones finish, joins every thread
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task; false once the pool is stopping (the task is then not run).
  bool submit(std::function<void()> task);
  // Stops the pool: queued tasks that have not started are dropped, running ones finish.
  void shutdown();
  size_t size() const { return threads_.size(); }

  // The program's pool for asynchronous commands, started on first use.
  static WorkerPool& commands();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace varqesh
