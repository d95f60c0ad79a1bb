// The LAN server's door: a thread of its own that takes each connection off the listening socket,
// asks the connection watch whether it may come in (server/connection_watch.h), and hands it to
// the HTTP layer, or answers it 503 at once, with the reason in Persian, and closes it.
//
// The answer to a refused connection is written before its request is read (a connection that
// would never end its head is answered all the same), and the connection is closed once the client
// has closed its side or after two seconds; what the client sends meanwhile is read and dropped, so
// that closing the socket with unread bytes never resets the connection before the answer is read.
// No more than a few refused connections wait to be closed at once (the oldest is closed first).
// A failure of one incoming connection skips it; after any other failure to accept (no descriptor
// left for a new socket, no memory) the door takes no connection for a second, and they wait in the
// listening socket's queue meanwhile.
#pragma once

#include <netinet/in.h>

#include <functional>
#include <thread>

#include "server/connection_watch.h"

namespace varqesh {

class ConnectionDoor {
 public:
  // Refused connections kept at once until their clients have read the answer.
  static constexpr unsigned kMostRefusedKept = 64;

  // Gives an admitted connection's socket to the HTTP layer, which owns it from then on whatever
  // it answers; false when the HTTP layer did not take it.
  using HandOver = std::function<bool(int fd, const sockaddr_in& peer)>;

  // Starts taking connections off `listen_fd` (non-blocking), which stays the caller's.
  ConnectionDoor(int listen_fd, ConnectionWatch& watch, HandOver hand_over);
  // Stops taking connections, closes the refused ones still waiting and ends the thread.
  ~ConnectionDoor();
  ConnectionDoor(const ConnectionDoor&) = delete;
  ConnectionDoor& operator=(const ConnectionDoor&) = delete;

 private:
  void run();

  const int listen_fd_;
  ConnectionWatch& watch_;
  const HandOver hand_over_;
  const int wake_fd_;
  std::thread thread_;
};

}  // namespace varqesh
