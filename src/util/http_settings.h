// The settings the test page host's HTTP server (cpp-httplib) applies to its sockets; the LAN
// server, on libmicrohttpd, sets the same on its own listening socket. Header only, so that the core
// library does not depend on cpp-httplib; whoever includes this links it.
#pragma once

#include <httplib.h>

namespace varqesh {

// Answers leave at once. Without TCP_NODELAY a kept-alive connection holds each small answer back
// until the previous segment is acknowledged (Nagle's algorithm against delayed acknowledgements),
// about 40 ms per call; a new connection does not show it. The listening socket's setting is taken
// over by every connection it accepts.
inline void apply_http_server_settings(httplib::Server& server) { server.set_tcp_nodelay(true); }

}  // namespace varqesh
