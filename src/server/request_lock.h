// The LAN server's request lock: the login, password-reset and invoke routes each run their work
// behind it, so at most one of them runs at a time, and they run in the order in which they asked.
// It guards no data of its own; the health and logout routes never take it.
//
// A route hands its work over as a turn, and queued turns run one after another on the lock's own
// thread. So the hand-over from one turn to the next costs nothing: the thread that ended a turn
// begins the next one queued, with no other thread to wake. A thread that finds the lock free, with
// nobody waiting, may instead run its turn itself (run_if_free): no thread is woken to take the lock
// and none to give the answer back; a turn queued meanwhile waits for it as for any other. The HTTP
// threads never wait for the lock, so no connection waits for a command that is not its own.
//
//   RequestLock lock;
//   lock.queue([] { ... the route's work, as the session's user ... });
//   if (!lock.run_if_free(work)) lock.queue(std::move(work));
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace varqesh {

class RequestLock {
 public:
  using Turn = std::function<void()>;

  RequestLock();
  // Runs the turns already queued, then ends the lock's thread.
  ~RequestLock();
  RequestLock(const RequestLock&) = delete;
  RequestLock& operator=(const RequestLock&) = delete;

  // Queues a turn: it runs on the lock's thread, without a time limit, after every turn queued
  // earlier has run. A turn must not throw.
  void queue(Turn turn);

  // Runs `turn` at once on the calling thread when no turn runs and none waits, and answers true;
  // otherwise answers false without running it. A turn must not throw.
  bool run_if_free(const Turn& turn);

  // How many turns wait for the lock right now (the one that runs not counted).
  size_t waiting() const;

 private:
  void run_turns();

  mutable std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<Turn> turns_;  // in order of asking
  bool idle_ = false;       // the thread sleeps until a turn can run
  bool held_ = false;       // a turn runs, on the lock's thread or on the one that found it free
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace varqesh
