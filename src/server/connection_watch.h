// The LAN server's watch over the time its connections take to send their requests. A request's
// head and body must be whole within a time limit of the moment its connection was ready for it
// (opened, or done with the request before); a connection that passes it is shut down by the watch's
// thread, whatever it is still sending, so a client that sends a byte at a time, or a head without
// end, holds its connection for that long at most. While a request is being answered no limit
// runs (the command may take its time, and the HTTP layer's own idle time-out ends a connection
// that stops reading the answer).
//
// The HTTP layer closes the connection it finds shut down; the watch only ever shuts down a socket
// that the HTTP layer has not yet reported closed, so it never touches a socket number that has
// since been given to another connection.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace varqesh {

class ConnectionWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // One connection under watch.
  class Watched {
   public:
    explicit Watched(int fd) : fd_(fd) {}

   private:
    friend class ConnectionWatch;
    const int fd_;
    // Nanoseconds since the clock's epoch by which the request must be whole; 0 while none runs.
    std::atomic<int64_t> deadline_{0};
  };

  explicit ConnectionWatch(std::chrono::milliseconds receive_limit);
  // Ends the watch's thread; every connection must have been reported closed.
  ~ConnectionWatch();
  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

  // A connection opened with socket `fd`; its first request's time starts now. The watch owns the
  // record until closed().
  Watched* opened(int fd);
  // The HTTP layer is done with the connection: the record goes, and its socket is never touched again.
  void closed(Watched* connection);
  // The connection's request is whole: no limit runs while it is answered.
  static void received(Watched* connection) { connection->deadline_.store(0, std::memory_order_relaxed); }
  // The connection is done with a request: the next one's time starts now.
  void ready(Watched* connection) const;

  // How many connections are open.
  size_t size() const;

 private:
  void watch();
  int64_t deadline_from_now() const;

  const std::chrono::milliseconds receive_limit_;
  mutable std::mutex mutex_;
  std::condition_variable stopping_changed_;
  bool stopping_ = false;
  std::unordered_set<Watched*> connections_;
  std::thread thread_;
};

}  // namespace varqesh
