// The program's HTTP server settings on a real server on 127.0.0.1: every connection it accepts has
// TCP_NODELAY, a kept-alive one included, read from the accepted socket itself (no timing).
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "util/http_settings.h"

namespace varqesh {
namespace {

// The TCP_NODELAY value of this process's socket between 127.0.0.1:local_port and the peer port, or -1
// when there is no such socket.
int nodelay_of_socket(int local_port, int peer_port) {
  int found = -1;
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return found;
  while (const dirent* entry = readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    sockaddr_in local{}, peer{};
    socklen_t local_size = sizeof local, peer_size = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 || local.sin_family != AF_INET)
      continue;
    if (ntohs(local.sin_port) != local_port || ntohs(peer.sin_port) != peer_port) continue;
    int value = 0;
    socklen_t size = sizeof value;
    if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &size) == 0) found = value;
  }
  closedir(fds);
  return found;
}

TEST(HttpServerSettings, EveryAcceptedConnectionSendsWithoutDelay) {
  httplib::Server server;
  apply_http_server_settings(server);
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  // The handler reports the option of the very socket its request came in on.
  server.Get("/nodelay", [port](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::to_string(nodelay_of_socket(port, req.remote_port)), "text/plain");
  });
  std::thread listener([&] { server.listen_after_bind(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server.is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();

  struct Case {
    const char* what;
    bool keep_alive;
  } cases[] = {{"a new connection for each call", false}, {"one kept-alive connection", true}};
  for (const Case& c : cases) {
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(c.keep_alive);
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    for (int call = 0; call < 3; ++call) {
      const auto reply = client.Get("/nodelay");
      ASSERT_TRUE(reply) << c.what;
      EXPECT_EQ(reply->body, "1") << c.what << ", call " << call;
    }
  }
  server.stop();
  listener.join();
}

}  // namespace
}  // namespace varqesh
