// The LAN server: other PCs of the office run the program's commands over HTTP on this PC.
//
// It listens on every IPv4 address of the PC (or the address its options name), on a port bound
// exclusively: a second program on the same port cannot share it, and while another program holds
// it this server does not start. Requests are served by threads of its own, never by the window's
// main loop or the desktop's command workers: the door's thread, which accepts the connections and
// gives each to an HTTP thread (server/door.h), a few HTTP threads that each watch many connections
// (libmicrohttpd over epoll), and the request lock's thread, which runs the login, reset and invoke
// routes' work one request after another. The API is plain HTTP with JSON bodies; LAN traffic is
// not encrypted.
//
// A slow, idle or oversized connection costs only itself. A connection waits for no other one's
// command, and its HTTP thread never waits for the request lock. A request's head and body must
// arrive within a time limit (server/connection_watch.h); a connection that sends nothing for a
// while is closed, and so is one whose client has closed its side, once its request is answered;
// one address holds a limited number of connections at once (one more is answered 503, with the
// reason, and closed); a server that holds as many connections as it may makes room for a newcomer
// by closing the connection that has sent the least for the longest, never a signed-in user's
// request being answered (server/connection_watch.h); a body announced longer than the limit, or
// sent in chunks, is answered 413 at once and its connection closed, unread. Requests sent one after
// another on a kept-alive connection without waiting (pipelined) are answered in order.
//
// Cross-origin requests are answered only for the page's own origin (varqesh://localhost) and the
// origins the options add (the test page host's); a request carrying any other Origin, "null"
// included, is refused with 403. Requests without an Origin (other programs) are served.
//
//   start_lan_server(app, port)    the program's start-up, in server mode: binds and serves on a
//                                  thread of its own; a failure to bind is written to standard
//                                  error and the program goes on without a server
//   stop_lan_server()              ends that server (tests, and the program's end)
//
// Tests and the page host run a LanServer of their own:
//
//   LanServer server(app, options);
//   std::string error;
//   if (!server.bind(error)) ...;
//   std::thread serving([&] { server.serve(); });
//   ... server.port() ...
//   server.stop(); serving.join();
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/lan_dispatch.h"
#include "server/sessions.h"
#include "server/throttle.h"

namespace varqesh {

class AppHandle;

// The page's origin in the window.
inline constexpr const char* kPageOrigin = "varqesh://localhost";

struct LanServerOptions {
  std::string host = "0.0.0.0";
  uint16_t port = 19311;  // 0: a free port chosen by the system
  // Origins answered besides kPageOrigin, each exactly as a browser sends it ("http://127.0.0.1:4567").
  std::vector<std::string> extra_origins;
  LanDispatchFn dispatch = lan_dispatch;
  size_t sessions_per_user = kDefaultSessionsPerUser;
  FailureThrottle::Clock clock;  // empty: the steady clock
  // The time a request's head and body may take to arrive, from when its connection was ready for
  // it (opened, or done with the request before).
  std::chrono::milliseconds receive_limit{20000};
  // A connection that sends and takes nothing for this long is closed (whole seconds, at least 1).
  std::chrono::seconds idle_limit{10};
  // Connections one address may hold at once, and all addresses together (no more than the
  // process's limit of open files leaves room for).
  unsigned connections_per_address = 32;
  unsigned connection_limit = 512;
};

class LanServer {
 public:
  LanServer(AppHandle& app, LanServerOptions options);
  ~LanServer();  // stops the server; serve() must have returned before it is destroyed
  LanServer(const LanServer&) = delete;
  LanServer& operator=(const LanServer&) = delete;

  // Binds the listening socket. False, with the operating system's text in `error`, when the port
  // cannot be had.
  bool bind(std::string& error);
  // The bound port (the one the system chose for port 0); 0 before bind().
  uint16_t port() const;

  // Accepts and serves connections on the server's own threads until stop(); the calling thread
  // waits for it. Returns at once when stop() came first, or the server cannot be started (written
  // to standard error).
  void serve();
  // Ends serving: no new connection is accepted, the commands under way finish, then every
  // connection is closed. Any thread.
  void stop();

  // How many login, reset and invoke requests wait for the request lock right now.
  size_t requests_waiting() const;
  // How many sessions are open.
  size_t session_count() const;
  // How many connections are open.
  size_t connection_count() const;
  // How many open connections are kept alive after an answer, waiting for their next request.
  size_t kept_alive_count() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The server of the program's start-up (see the top of this file). The address is 0.0.0.0 and
// the port the setting's. The process's limit of open files is raised (within its hard limit) to
// what a full server needs. Throws when the server's thread cannot be started.
void start_lan_server(AppHandle& app, uint16_t port);

// Stops the start-up's server and waits for its thread; nothing when none runs.
void stop_lan_server();

}  // namespace varqesh
