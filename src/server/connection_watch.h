// The LAN server's watch over its connections: which may come in, which makes room when the server
// is full, and the time they take to send their requests.
//
// Coming in. The server's door (server/door.h) asks admit() for each connection it accepts, before
// the HTTP layer has it. One address holds at most its share of the server's connections; one
// more from it is refused (the door answers it 503). When the server holds as many as it may, the
// newcomer takes the place of the connection that has sent the least for the longest, which is shut
// down: first one still waiting for (or in) the head of its first request, then one kept alive
// after its answers and waiting for the head of the next, then one whose body is still coming, then
// one being answered to nobody signed in (a health check, a login), each kind oldest first (by when
// its request began to arrive: when the door admitted the connection, or when its last answer
// went). A signed-in user's request being answered (from the moment its session was found good
// until its answer has gone) is never shut down; a server holding nothing else refuses the
// newcomer (the door answers it 503). So connections that send their heads slowly, from however
// many addresses, only ever push each other out, and a PC of the office that comes in is served,
// then kept until the slow ones have all gone before it. A connection shut down to make room counts
// no more, for its address or the server, though the HTTP layer may take a moment to close it; no
// more than kMostDropping are left to close at once (the door waits for them).
//
// Time limits. A request's head and body must be whole within a time limit of the moment its
// connection was ready for it (opened, or done with the request before); a connection that passes
// it is shut down by the watch's thread, whatever it is still sending, so a client that sends a
// byte at a time, or a head without end, holds its connection for that long at most. While a
// request is being answered no limit runs (the command may take its time, and the HTTP layer's own
// idle time-out ends a connection that stops reading the answer).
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
#include <unordered_map>
#include <unordered_set>

namespace varqesh {

class ConnectionWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // Connections shut down to make room that the HTTP layer may still have to close.
  static constexpr unsigned kMostDropping = 64;

  struct Limits {
    std::chrono::milliseconds receive;  // the time a request may take to arrive
    unsigned per_address;               // connections one address may hold at once
    unsigned total;                     // connections the server may hold at once
  };

  // What became of a connection that asked to come in.
  enum class Admission { Admitted, OverAddressShare, Full };

  // One connection under watch.
  class Watched {
   public:
    Watched(int fd, uint32_t address) : fd_(fd), address_(address) {}

   private:
    friend class ConnectionWatch;
    enum class Stage : uint8_t { Head, Body, Answering, AnsweringSignedIn };
    const int fd_;
    const uint32_t address_;
    // Nanoseconds since the clock's epoch by which the request must be whole; 0 while none runs.
    std::atomic<int64_t> deadline_{0};
    // When the current request began to arrive (the connection opened, or its last answer went).
    std::atomic<int64_t> since_{0};
    std::atomic<Stage> stage_{Stage::Head};
    std::atomic<bool> answered_before_{false};
    bool dropping_ = false;  // shut down to make room; under the watch's mutex
  };

  explicit ConnectionWatch(Limits limits);
  // Ends the watch's thread; every connection must have been reported closed.
  ~ConnectionWatch();
  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

  // A connection from `address` (IPv4, network order), with socket `fd`, asks to come in; when
  // admitted, it counts from now on, its first request's time starts now, and opened() or
  // abandoned() must follow.
  Admission admit(int fd, uint32_t address);
  // An admitted connection that the HTTP layer did not take.
  void abandoned(int fd, uint32_t address);
  // The HTTP layer has an admitted connection from `address`, with socket `fd`; its first
  // request's time runs from its admission, however long its HTTP thread took to get to it. The
  // watch owns the record until closed().
  Watched* opened(int fd, uint32_t address);
  // The HTTP layer is done with the connection: the record goes, and its socket is never touched again.
  void closed(Watched* connection);
  // The connection's request head is in; its body (if any) is still to come.
  static void head_received(Watched* connection) { connection->stage_.store(Watched::Stage::Body); }
  // The connection's request is whole: no limit runs while it is answered.
  static void received(Watched* connection) {
    connection->deadline_.store(0, std::memory_order_relaxed);
    connection->stage_.store(Watched::Stage::Answering);
  }
  // The request being answered is a signed-in user's: the connection is never shut down to make
  // room until its answer has gone.
  static void answering_signed_in(Watched* connection) { connection->stage_.store(Watched::Stage::AnsweringSignedIn); }
  // The connection is done with a request: the next one's time starts now.
  void ready(Watched* connection) const;

  // How many connections are open (those shut down to make room included, until closed).
  size_t size() const;
  // How many open connections, not shut down, are kept alive after an answer and wait for the head
  // of their next request.
  size_t kept_alive() const;

 private:
  void start_request(Watched* connection, int64_t now) const;
  Watched* choose_to_drop() const;
  void release(uint32_t address);
  void watch();

  const Limits limits_;
  mutable std::mutex mutex_;
  std::condition_variable stopping_changed_;
  std::condition_variable dropping_changed_;
  bool stopping_ = false;
  std::unordered_set<Watched*> connections_;
  // Connections admitted and not shut down to make room, opened or still on their way to the HTTP
  // layer: by address, and in all.
  std::unordered_map<uint32_t, unsigned> held_by_address_;
  unsigned held_ = 0;
  unsigned dropping_ = 0;  // shut down to make room, not yet closed
  // When each admitted connection not yet opened was admitted (nanoseconds since the clock's
  // epoch), by socket: a connection's place among those that make room is taken at the door, in
  // the order the connections came, not in the order their HTTP threads got to them.
  std::unordered_map<int, int64_t> admitted_at_;
  std::thread thread_;
};

}  // namespace varqesh
