// The setting the test page host's HTTP server (cpp-httplib) applies to its listening socket, and so
// to every connection it accepts. The LAN server, on libmicrohttpd, does not use cpp-httplib: it sets
// the same option on its own listening socket. Header only, so that the core library does not depend
// on cpp-httplib; the page host and its test include it and link the library.
#pragma once

#include <httplib.h>

namespace varqesh {

// Answers leave at once. Without TCP_NODELAY a kept-alive connection holds each small answer back
// until the previous segment is acknowledged (Nagle's algorithm against delayed acknowledgements),
// about 40 ms per call; a new connection does not show it. The listening socket's setting is taken
// over by every connection it accepts.
inline void apply_http_server_settings(httplib::Server& server) { server.set_tcp_nodelay(true); }

}  // namespace varqesh
