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
  // How many threads are waiting for a task now.
  size_t idle_workers();

  // The program's pool for asynchronous commands, started on first use.
  static WorkerPool& commands();

 private:
  // A thread waiting for a task, woken alone.
  struct Waiter {
    std::condition_variable wake;
    bool woken = false;
  };

  void run();

  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  // The waiting threads, the one that began to wait last at the back: a new task wakes that one,
  // whose stack and data are still in the caches and whose processor is likely still awake, rather
  // than the one that has slept longest.
  std::vector<Waiter*> waiting_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace varqesh
